/*
 * Checks the CRC-32 functions against the standard check value and against a plain bit-by-bit
 * reference, with acceleration both on and off. crc32Update works on the raw register, started at
 * 0xFFFFFFFF, while crc32Of returns the finished, inverted value.
 */
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu_features.h"

namespace zuk {
namespace {

// Uses the reflected polynomial, one bit per step, and returns the register without the final
// inversion so it compares directly with crc32Update.
uint32_t bytewiseCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(Crc32, StandardCheckValue) {
  EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~crc32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Update(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
}

// Runs with the carry-less multiply (when the processor has it) and with the tables alone.
class Crc32Forms : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { setCpuAcceleration(GetParam()); }
  // Acceleration is left on after each test, whatever the parameter was.
  void TearDown() override { setCpuAcceleration(true); }
};

TEST_P(Crc32Forms, WideStepsEqualTheBytewiseAlgorithmAtEveryAlignmentAndSplit) {
  std::vector<uint8_t> data(700);
  uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  // Offsets 0 to 8 put the start at every alignment within eight bytes; the lengths sit just
  // below, at and above multiples of 8 and 64.
  for (size_t offset = 0; offset < 9; ++offset) {
    for (size_t length :
         {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 200u, 257u, 640u, 691u}) {
      const uint8_t* p = data.data() + offset;
      ASSERT_EQ(crc32Update(0xFFFFFFFFu, p, length), bytewiseCrc(p, length))
          << "offset " << offset << " length " << length;
      // Continuing a running value across a split gives the same register.
      size_t half = length / 3;
      ASSERT_EQ(crc32Update(crc32Update(0xFFFFFFFFu, p, half), p + half, length - half),
                bytewiseCrc(p, length));
    }
  }
}

std::string formName(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "Accelerated" : "Tables";
}

INSTANTIATE_TEST_SUITE_P(Forms, Crc32Forms, ::testing::Values(true, false), formName);

}  // namespace
}  // namespace zuk
