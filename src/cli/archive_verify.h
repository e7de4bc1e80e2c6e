// zuk a tests what it wrote before it replaces anything: the archive (or every volume of a
// set) under its temporary name, decoded and checked as zuk t does, in this process.
#pragma once

#include <string>
#include <vector>

namespace zuk::cli {

// Tests the archive whose first (or only) file is temporaries.front(); the others are the
// later volumes, each to take the name of its counterpart in finals. password: the one the archive was written with (empty: none). Nothing is
// shown while the test passes. When it fails, says "the archive written does not test
// correctly: <the first error>; <archive> is left as it was", removes every temporary file
// and returns false with the exit code FatalError recorded. Should the engine end the
// process meanwhile (a read error, Ctrl+C), the temporary files are removed on the way out
// all the same; the old archive is never touched.
bool verifyWrittenArchive(const std::vector<std::string>& temporaries,
                          const std::vector<std::string>& finals, const std::string& password,
                          const std::string& archiveName);

}  // namespace zuk::cli
