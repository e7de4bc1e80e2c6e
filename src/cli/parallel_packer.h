// Packs the files of a non-solid archive on several threads. Every entry of such an archive
// starts from a fresh encoder state, so a file packs to the same bytes whichever encoder
// takes it: workers, each with its own encoder, pack files into memory, and the caller
// writes them in archive order. The caller bounds the memory: it queues only so many files
// ahead of the one it writes (`pending`), and only files up to a size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/entry_encoder.h"

namespace zuk::cli {

class ParallelPacker {
 public:
  using EncoderFactory = std::function<std::unique_ptr<EntryEncoder>()>;

  ParallelPacker(unsigned threads, const EncoderFactory& makeEncoder);
  ~ParallelPacker();
  ParallelPacker(const ParallelPacker&) = delete;
  ParallelPacker& operator=(const ParallelPacker&) = delete;

  // Queues a file's data (the caller read it); jobs are numbered from 0 in queueing order.
  size_t queue(std::vector<uint8_t> data);
  // Waits until job `index` is packed: its size, CRC-32 and packed form. False when a
  // worker's encoder failed.
  bool take(size_t index, uint64_t& size, uint32_t& crc, PrepackedEncoder& packed);
  // Jobs queued but not yet taken, and their input bytes (queue and take are the caller's).
  size_t pending() const { return queued - taken; }
  uint64_t pendingBytes() const { return queuedBytes; }

 private:
  struct Job {
    std::vector<uint8_t> data;
    PrepackedEncoder packed;
    uint64_t size = 0;
    uint32_t crc = 0;
    bool done = false;
    bool ok = false;
  };
  void work();

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<Job>> jobs;  // by number; taken ones are released
  size_t queued = 0;
  size_t started = 0;
  size_t taken = 0;
  uint64_t queuedBytes = 0;
  std::atomic<bool> stopping{false};
  EncoderFactory factory;
  std::vector<std::thread> workers;
};

}  // namespace zuk::cli
