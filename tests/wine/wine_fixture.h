// The setting of every end-to-end test: a temporary folder holding the installer
// (setup.exe), the folder it is started in (run\), the temporary folder it is given (tmp\)
// and the report of the stand-in setup program (report.txt); the installer itself packed
// from the zuksfx.exe beside this program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "wine/gui_driver.h"
#include "wine/installer_builder.h"

namespace zuk::test {

// Captions and control ids of the installer's windows.
constexpr char kStartCaption[] = "Zukpack self-extracting archive";
constexpr char kErrorCaption[] = "Error";
constexpr char kReplaceCaption[] = "Confirm file replace";
constexpr char kRenameCaption[] = "Rename";
constexpr char kPasswordCaption[] = "Enter password";
constexpr char kNextVolumeCaption[] = "Next volume is required";
constexpr int kDestinationBox = 101;
constexpr int kBrowseButton = 102;
constexpr int kTextPane = 103;
constexpr int kProgressBar = 104;

// The folder of this program, with a trailing backslash.
std::string programFolder();
std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
bool writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

// What most installers carry: a file at the top, a binary one and a nested one below.
std::vector<PackedFile> sampleFiles();
// The stand-in setup program, packed as probe.exe.
PackedFile probeFile();

// How many pixels of the control, as shown on the screen, are dark red: the colour of the
// log's error lines (anti-aliased edges included).
int darkRedPixels(HWND control);

class WineInstaller : public ::testing::Test {
 protected:
  void SetUp() override;

  // A path inside the test's folder, Windows form.
  std::string path(const std::string& relative = "") const { return dir.enginePath(relative); }
  // The module under test: zuksfx.exe beside this program, or the file that the variable
  // ZUK_SFX_MODULE names.
  static std::string modulePath();
  static uint64_t moduleSize();
  // Packs the installer as setup.exe (or setup.part1.exe ... with volumes); the names
  // written are kept in volumes.
  ::testing::AssertionResult build(const InstallerPlan& plan);
  // Starts setup.exe (or the first volume) in run\ with the arguments.
  ::testing::AssertionResult start(DriverProcess& process, const std::string& arguments = "",
                                   const Environment& extra = {});
  // The stand-in setup program's report; waits up to timeoutMs for it to appear.
  std::string report(int timeoutMs = 10000) const;
  // True when every file lies in folder with exactly its content.
  ::testing::AssertionResult installed(const std::string& folder,
                                       const std::vector<PackedFile>& files) const;
  // After a failed run: checks the summary box for the text and presses its OK; returns
  // the start dialog, which then shows the log and the Close button.
  HWND acknowledgeSummary(DriverProcess& process, const std::string& summary);
  // The same, then reads the log and presses Close; returns the log's text.
  std::string readLogAndClose(DriverProcess& process, const std::string& summary);

  TempDir dir;
  std::vector<std::string> volumes;
};

}  // namespace zuk::test
