/*
 * Tests the naming of volumes in a multi-volume set. NextVolumeName rewrites a name in place to
 * the next volume, either in the old scheme that numbers the extension or in the new one that
 * counts a number inside the name. FirstVolumeName goes back to the first volume, and FollowsInSet
 * checks that a later name follows it. Cases are tables of inputs and expected outputs.
 */
#include "archive/volume_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"
#include "platform/types.h"

namespace zuk {
namespace {

struct NameCase {
  const char* name;
  const char* next;
};

// NextVolumeName works in place and can lengthen the name, so the input is copied into a
// full-capacity buffer first.
std::string nextName(const char* name, bool oldStyle) {
  char buffer[kNameCapacity];
  strCopy(buffer, name);
  NextVolumeName(buffer, oldStyle);
  return buffer;
}

TEST(VolumeNames, OldStyle) {
  // In old style, .zuk, .exe or .SFX start at .z00, and two trailing digits count up with carry,
  // so z99 gives {00 and 999 gives A00. A missing or empty extension becomes .z00, a one-letter
  // extension gets 00 appended, and a dot in the directory part is not taken as an extension.
  const NameCase cases[] = {
      {"arc.zuk", "arc.z00"},
      {"arc.z00", "arc.z01"},
      {"arc.z09", "arc.z10"},
      {"arc.z98", "arc.z99"},
      {"arc.z99", "arc.{00"},
      {"arc.999", "arc.A00"},
      {"arc.989", "arc.990"},
      {"setup.exe", "setup.z00"},
      {"setup.SFX", "setup.z00"},
      {"arc", "arc.z00"},
      {"arc.", "arc.z00"},
      {"arc.a", "arc.a00"},
      {"d.v1\\arc", "d.v1\\arc.z00"},
      {"setup.z00", "setup.z01"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(nextName(c.name, true), c.next) << c.name;
}

TEST(VolumeNames, NewStyle) {
  // In new style the number after part grows by one and keeps its width (09 becomes 10) or widens
  // (99 becomes 100). The extension becomes .zuk, and in part2of5 only the first number changes.
  const NameCase cases[] = {
      {"name.part1.zuk", "name.part2.zuk"},
      {"name.part09.zuk", "name.part10.zuk"},
      {"name.part99.zuk", "name.part100.zuk"},
      {"name.part199.zuk", "name.part200.zuk"},
      {"setup.part1.exe", "setup.part2.zuk"},
      {"name.part2of5.zuk", "name.part3of5.zuk"},
      {"9.zuk", "10.zuk"},
      {"name.zuk", "oame.zuk"},  // no digit: the first character counts
      {"name", "oame.zuk"},
      {"dir\\a.part3.zuk", "dir\\a.part4.zuk"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(nextName(c.name, false), c.next) << c.name;
}

// The first volume of a set, by the same rules NextVolumeName counts with; and the check
// that a later volume really follows it.
TEST(VolumeNames, FirstVolumeOfTheSet) {
  // The first volume keeps the digit width (part10 gives part01) and takes the given extension, or
  // none when that is empty. Old style replaces the .zNN extension with the given one.
  const struct {
    const char* name;
    bool oldStyle;
    const char* extension;
    const char* first;  // null: no first volume by that rule
  } cases[] = {
      {"arc.part2.zuk", false, "zuk", "arc.part1.zuk"},
      {"arc.part10.zuk", false, "zuk", "arc.part01.zuk"},
      {"arc.part07.zuk", false, "exe", "arc.part01.exe"},
      {"setup.part3", false, "", "setup.part1"},
      {"d.v2\\arc.part3.zuk", false, "zuk", "d.v2\\arc.part1.zuk"},
      {"arc.zuk", false, "zuk", nullptr},
      {"arc.z04", true, "zuk", "arc.zuk"},
      {"setup.z00", true, "exe", "setup.exe"},
      {"setup.z00", true, "", "setup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[kNameCapacity];
    strCopy(buffer, c.name);
    const bool made = FirstVolumeName(buffer, c.oldStyle, c.extension);
    EXPECT_EQ(made, c.first != nullptr);
    if (!c.first || !made) continue;
    EXPECT_EQ(std::string(buffer), c.first);
    // FollowsInSet must accept the tested name as a later volume of the first volume just built.
    EXPECT_TRUE(FollowsInSet(buffer, c.name, c.oldStyle, 100)) << buffer;
  }
  // A different base name, the same name again, and an old-style volume that a limit of 3 does not
  // reach are all rejected.
  EXPECT_FALSE(FollowsInSet("arc.part1.zuk", "other.part2.zuk", false, 100));
  EXPECT_FALSE(FollowsInSet("arc.part1.zuk", "arc.part1.zuk", false, 100));
  EXPECT_FALSE(FollowsInSet("arc.zuk", "arc.z05", true, 3));
}

}  // namespace
}  // namespace zuk
