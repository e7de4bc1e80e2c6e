/*
 * Checks how searchProgram resolves a program name from a setup script. A bare name found in the
 * current directory (the destination) or on the system comes back Found with a full path. A bare
 * name that exists only in the installer's own folder is Refused. Names with a folder, drive or
 * URL, unknown names and the empty name come back Unchanged. One table drives the test, and each
 * Found row is checked by the lower-cased suffix of its path, so cmd matches whatever system
 * folder holds it.
 */
#include "sfx/win32/program_search.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/types.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

// Folds only ASCII A-Z, so the comparison needs no locale, and paths that differ only in case
// compare equal.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The destination is the current directory while setup programs run.
class InFolder {
 public:
  // The directory is switched for the object's lifetime and restored in the destructor. Neither
  // call's result is checked.
  explicit InFolder(const std::string& folder) {
    GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA(folder.c_str());
  }
  ~InFolder() { SetCurrentDirectoryA(previous); }

 private:
  char previous[MAX_PATH];
};

TEST(Win32ProgramSearch, BareNamesComeFromTheDestinationOrTheSystemNeverTheInstallersFolder) {
  test::TempDir dest;
  test::TempDir own;  // where the installer was downloaded to
  dest.writeFile("tool.exe", "MZ");
  dest.writeFile("readme.txt", "text");
  own.writeFile("tool.exe", "MZ");
  own.writeFile("planted.exe", "MZ");
  own.writeFile("helper.bat", "@echo off");
  // Kept until the test ends: every row below runs with dest as the current directory, while own
  // is passed as the installer's folder.
  InFolder inDest(dest.enginePath());

  const struct {
    const char* file;
    ProgramSearch result;
    std::string path;  // expected, lower case; a suffix for system programs
  } cases[] = {
      {"tool", ProgramSearch::Found, lower(dest.enginePath("tool.exe"))},
      {"tool.exe", ProgramSearch::Found, lower(dest.enginePath("tool.exe"))},
      {"\"tool.exe", ProgramSearch::Found, lower(dest.enginePath("tool.exe"))},
      {"readme.txt", ProgramSearch::Found, lower(dest.enginePath("readme.txt"))},
      {"cmd", ProgramSearch::Found, "\\cmd.exe"},
      {"planted", ProgramSearch::Refused, ""},
      {"planted.exe", ProgramSearch::Refused, ""},
      {"\"planted.exe", ProgramSearch::Refused, ""},
      {"helper", ProgramSearch::Refused, ""},
      {"no-such-program-zuk", ProgramSearch::Unchanged, ""},
      {"sub\\planted.exe", ProgramSearch::Unchanged, ""},
      {"C:\\planted.exe", ProgramSearch::Unchanged, ""},
      {"http://example.invalid/planted", ProgramSearch::Unchanged, ""},
      {"", ProgramSearch::Unchanged, ""},
  };
  for (const auto& c : cases) {
    // Zeroed, so the buffer reads as an empty string even if nothing is written into it.
    char found[kNameCapacity] = {};
    EXPECT_EQ(searchProgram(c.file, own.enginePath().c_str(), found, sizeof found), c.result)
        << c.file;
    // Only Found rows have a path to compare; for the other results found is not looked at.
    if (c.result != ProgramSearch::Found) continue;
    std::string path = lower(found);
    // Guards the substr below: with a shorter path, the start position would pass the end and
    // substr would throw.
    ASSERT_GE(path.size(), c.path.size()) << c.file;
    EXPECT_EQ(path.substr(path.size() - c.path.size()), c.path) << c.file;
  }
}

}  // namespace
}  // namespace zuk
