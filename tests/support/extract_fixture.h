// A test of whole extraction runs: archives written into a temporary folder, extracted with
// every entry selected into a folder beside them, the front end's calls recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extract/extract_options.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace zuk::test {

class ExtractFixture : public ::testing::Test {
 protected:
  using Configure = std::function<void(ExtractOptions&)>;

  void SetUp() override;

  // Extracts the archive (a path in dir) into the folder `to`; configure may change the
  // options first. Returns the exit code the run recorded.
  int extract(const std::string& archive, const std::string& to = "out",
              const Configure& configure = nullptr);
  // Writes the bytes as setup.exe and extracts them into out.
  int run(const std::vector<uint8_t>& archive, const Configure& configure = nullptr);

  // An extracted file's content, from out or another folder.
  std::string out(const std::string& name, const std::string& from = "out") const;
  bool has(const std::string& name) const;

  TempDir dir;
  RecordingHooks hooks;
  uint32_t fileCount = 0;  // of the last run
};

}  // namespace zuk::test
