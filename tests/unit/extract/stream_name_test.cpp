#include "extract/stream_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zuk {
namespace {

bool safe(const std::u16string& name) { return isSafeStreamName(name.data(), name.size()); }

TEST(StreamNameTest, PlainStreamNamesAreTaken) {
  for (const char16_t* name : {u":s", u":Zone.Identifier", u":Zone.Identifier:$DATA",
                               u":name with blanks", u":\u00e9t\u00e9", u":a.b.c", u":x:$DATA"})
    EXPECT_TRUE(safe(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
}

// Every one of these would write somewhere other than a stream of the target, or is not a
// stream name at all.
TEST(StreamNameTest, HostileAndMalformedNamesAreRefused) {
  const std::u16string hostile[] = {
      u"",                          // nothing
      u":",                         // no name
      u"s",                         // no colon: "files" + "s" is another file
      u"\\..\\..\\x",               // a parent folder
      u":x\\..\\..\\y",             // separator after the colon
      u":x/../../y",                // forward slashes
      u"..\\x",                     //
      u":..",                       // ".." even without a separator
      u":a..b",                     //
      u":C:\\Windows\\x",           // a drive
      u":C:x",                      // a drive-relative form
      u":x:",                       // an empty type
      u":x:y",                      // a type that is no type
      u"::$DATA",                   // the main stream: the file itself
      u":x:$DATA:$DATA",            // a third part
      u":\\\\?\\C:\\x",             // a device path
      u":\\\\.\\PhysicalDrive0",    // a device
      std::u16string(u":a\0b", 4),  // a terminator inside
      u":a\x01",                    // a control character
  };
  for (const std::u16string& name : hostile)
    EXPECT_FALSE(safe(name)) << std::string(name.begin(), name.end());
}

}  // namespace
}  // namespace zuk
