// Which link targets stay below the destination, judged by their text and the link's place.
#include <gtest/gtest.h>

#include "extract/link_target.h"

namespace zuk {
namespace {

TEST(LinkTarget, StaysInsideOnlyWhenItClimbsNoHigherThanTheLinkLies) {
  struct Case {
    const char* entry;
    const char* target;
    bool inside;
  };
  const Case cases[] = {
      {"l", "data.txt", true},
      {"l", "sub/./data.txt", true},
      {"l", ".", true},
      {"a\\l", "..", true},
      {"a\\b\\l", "../../x/y", true},
      {"a/./b/l", "../../x", true},
      {"l", "", false},
      {"l", "/etc/passwd", false},
      {"l", "..", false},
      {"l", "../outside", false},
      {"a\\b\\l", "../../../outside", false},
      {"a\\.\\l", "../../outside", false},
      {"a\\l", "x/../..", false},  // a climb after a name: x may be a link
      {"a\\l", "x/../y", false},
      {"a\\l", "..\\..\\x", false},  // backslashes count as separators too
  };
  for (const Case& c : cases)
    EXPECT_EQ(linkTargetStaysInside(c.entry, c.target), c.inside) << c.entry << " -> " << c.target;
}

}  // namespace
}  // namespace zuk
