#include "pack/parallel_packer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pack/lz_encoder.h"
#include "platform/crc32.h"
#include "platform/runtime.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

// Buffers that grow past this fail, as when the memory runs out.
constexpr size_t kAllocationLimit = 1u << 20;

void* reallocateWithinLimit(void* block, size_t size) {
  return size > kAllocationLimit ? nullptr : memRealloc(block, size);
}

std::vector<uint8_t> textBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>('a' + (state >> 16) % 8);
  }
  return bytes;
}

struct Taken {
  ParallelPacker::Outcome outcome;
  uint64_t size = 0;
  uint32_t crc = 0;
  size_t packedSize = 0;
};

Taken takeJob(ParallelPacker& packer, size_t index) {
  Taken t;
  PrepackedEncoder packed;
  bool changed = false;
  t.outcome = packer.take(index, t.size, t.crc, packed, changed);
  t.packedSize = packed.bytes.Size();
  return t;
}

// A worker that finds no memory for a file says so through its job; the thread that takes
// the job reports it. Nothing reaches the front end from a worker, and the other files pack.
TEST(ParallelPacker, MemoryRunningOutOnAWorkerComesBackInItsJob) {
  test::TempDir dir;
  const std::vector<uint8_t> small = textBytes(5000, 1);
  dir.writeFile("small1", small);
  dir.writeFile("large", textBytes(2 * kAllocationLimit, 2));  // more than a buffer may hold
  dir.writeFile("small2", small);
  RecordingHooks hooks;
  {
    ParallelPacker packer(
        2, [] { return std::make_unique<LzEncoder>(3, true); }, reallocateWithinLimit);
    const size_t first = packer.queue(dir.enginePath("small1"), u"", small.size());
    const size_t large = packer.queue(dir.enginePath("large"), u"", 2 * kAllocationLimit);
    const size_t last = packer.queue(dir.enginePath("small2"), u"", small.size());

    const Taken a = takeJob(packer, first);
    EXPECT_EQ(a.outcome, ParallelPacker::Outcome::Packed);
    EXPECT_EQ(a.size, small.size());
    EXPECT_EQ(a.crc, crc32Of(small.data(), small.size()));
    EXPECT_GT(a.packedSize, 0u);
    EXPECT_EQ(takeJob(packer, large).outcome, ParallelPacker::Outcome::OutOfMemory);
    const Taken c = takeJob(packer, last);
    EXPECT_EQ(c.outcome, ParallelPacker::Outcome::Packed);
    EXPECT_EQ(c.packedSize, a.packedSize);
  }
  EXPECT_TRUE(hooks.lines.empty()) << hooks.lines.front();
}

// Setting an encoder up ends the process when its memory cannot be had, so the encoders
// are made on the caller's thread, never on a worker: one per worker at most, and none
// before a job asks for it.
TEST(ParallelPacker, EncodersAreMadeOnTheCallersThread) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = textBytes(3000, 3);
  std::mutex lock;
  std::vector<std::thread::id> makers;
  {
    ParallelPacker packer(3, [&] {
      std::lock_guard<std::mutex> guard(lock);
      makers.push_back(std::this_thread::get_id());
      return std::make_unique<LzEncoder>(1, true);
    });
    EXPECT_TRUE(makers.empty());
    std::vector<size_t> jobs;
    for (int i = 0; i < 8; ++i) {
      const std::string name = "f" + std::to_string(i);
      dir.writeFile(name, bytes);
      jobs.push_back(packer.queue(dir.enginePath(name), u"", bytes.size()));
    }
    for (size_t job : jobs) EXPECT_EQ(takeJob(packer, job).outcome, ParallelPacker::Outcome::Packed);
  }
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(makers.size(), 3u);
  for (const std::thread::id& id : makers) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace zuk
