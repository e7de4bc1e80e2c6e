// Runs our PPM model, driven by the other common kind of range decoder, over streams that
// an independent implementation of the same model (Debian's python3-ppmd) encoded at test
// time. Identical bytes show that both implement the same statistics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/ppm_test_coders.h"
#include "support/temp_dir.h"
#include "unpack/ppm_model_coding.h"

namespace zuk {
namespace {

const char* const kEncoderScript = R"(import sys
import ppmd
for line in open(sys.argv[1]):
    order, mem, src, dst = line.split()
    data = open(src, 'rb').read()
    with open(dst, 'wb') as out:
        enc = ppmd.Ppmd7Encoder(out, int(order), int(mem))
        enc.encode(data)
        enc.flush()
        enc.close()
)";

const char* const kPython = "/usr/bin/python3";

bool referenceAvailable() {
  const std::string probe = std::string(kPython) + " -c 'import ppmd' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

struct CrossCase {
  const char* kind;
  uint32_t order;
  uint32_t memory;  // bytes
  size_t size;
};

std::vector<uint8_t> sampleFor(const CrossCase& c) {
  const std::string kind = c.kind;
  if (kind == "text") return test::ppmTextSample(c.size, c.order);
  if (kind == "binary") return test::ppmBinarySample(c.size, c.order);
  return test::ppmRandomSample(c.size, c.order);
}

TEST(PpmCrossCheck, AgreesWithIndependentEncoder) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reference encoder runs on the Linux side only";
#endif
  if (!referenceAvailable())
    GTEST_SKIP() << "python3-ppmd is not installed (scripts/install-deps.sh installs it)";

  // Small arenas force restarts (the restart counts are checked below); 16 MiB avoids them.
  const CrossCase cases[] = {
      {"text", 2, 16 << 20, 150000},    {"text", 6, 16 << 20, 150000},
      {"text", 16, 16 << 20, 150000},   {"text", 64, 16 << 20, 150000},
      {"text", 2, 8 << 10, 150000},     {"text", 6, 64 << 10, 150000},
      {"text", 16, 64 << 10, 150000},   {"text", 64, 96 << 10, 150000},
      {"binary", 2, 16 << 20, 120000},  {"binary", 6, 16 << 20, 120000},
      {"binary", 16, 64 << 10, 120000}, {"binary", 64, 16 << 20, 120000},
      {"binary", 64, 64 << 10, 120000}, {"random", 2, 16 << 20, 40000},
      {"random", 6, 256 << 10, 40000},  {"random", 16, 16 << 20, 40000},
      {"random", 64, 96 << 10, 40000},
  };
  test::TempDir dir;
  std::string jobs;
  int index = 0;
  for (const CrossCase& c : cases) {
    const std::string in = "in" + std::to_string(index), out = "out" + std::to_string(index);
    dir.writeFile(in, sampleFor(c));
    jobs += std::to_string(c.order) + " " + std::to_string(c.memory) + " " +
            dir.nativePath(in).string() + " " + dir.nativePath(out).string() + "\n";
    ++index;
  }
  dir.writeFile("jobs", jobs);
  dir.writeFile("encode.py", std::string(kEncoderScript));
  const std::string command = std::string(kPython) + " " + dir.nativePath("encode.py").string() +
                              " " + dir.nativePath("jobs").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  index = 0;
  // One model for every case, as a decoder keeps it from block to block: the arena shrinks
  // into the block it has and grows into a new one.
  PpmModel model;
  for (const CrossCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " order " + std::to_string(c.order) + " memory " +
                 std::to_string(c.memory));
    const std::vector<uint8_t> input = sampleFor(c);
    const std::vector<uint8_t> stream = dir.readFile("out" + std::to_string(index++));
    ASSERT_TRUE(model.startFreshBytes(c.order, c.memory));
    test::BufferByteSource source(stream);
    test::CarryRangeDecoder coder;
    coder.init(source);
    PpmDecodeSide<test::CarryRangeDecoder> side(coder);
    size_t i = 0;
    for (; i < input.size(); ++i) {
      const int b = model.codeByte(side);
      if (b != input[i]) break;
    }
    EXPECT_EQ(i, input.size()) << "first difference at byte " << i;
    if (c.memory < (1u << 20) && std::string(c.kind) != "random") {
      EXPECT_GT(model.restartCount, 0u) << "a small arena should have forced a restart";
    }
    if (c.memory >= (16u << 20)) {
      EXPECT_EQ(model.restartCount, 0u);
    }
  }
}

}  // namespace
}  // namespace zuk
