/*
 * Runs one whole extraction for a test. run writes the archive bytes into the temporary folder.
 * extract builds options that select every entry into the destination folder, lets the test change
 * them, runs the extraction and returns the exit code the error reporter recorded. SetUp clears
 * the reporter's errors first, so each test sees only the code from its own run.
 */
#include "support/extract_fixture.h"

#include "extract/extract_run.h"
#include "platform/error_reporter.h"
#include "platform/runtime.h"

namespace zuk::test {

void ExtractFixture::SetUp() { errorReporter().resetErrors(); }

int ExtractFixture::extract(const std::string& archive, const std::string& to,
                            const Configure& configure) {
  ExtractOptions options;
  const std::string arc = dir.enginePath(archive);
  options.archiveNames.addString(arc.c_str());
  options.fileMasks.addString("*");
  strCopy(options.extractPath, dir.enginePath(to).c_str());
  if (configure) configure(options);
  ExtractRun extraction;
  extraction.RunExtraction(options);
  fileCount = extraction.fileCount;
  return errorReporter().exitCode;
}

int ExtractFixture::run(const std::vector<uint8_t>& archive, const Configure& configure) {
  dir.writeFile("setup.exe", archive);
  return extract("setup.exe", "out", configure);
}

std::string ExtractFixture::out(const std::string& name, const std::string& from) const {
  const std::vector<uint8_t> bytes = dir.readFile(from + "/" + name);
  return std::string(bytes.begin(), bytes.end());
}

bool ExtractFixture::has(const std::string& name) const { return dir.exists("out/" + name); }

}  // namespace zuk::test
