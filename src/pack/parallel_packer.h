// Packs the files of a non-solid archive on several threads. Every entry of such an archive
// starts from a fresh encoder state, so a file packs to the same bytes whichever encoder
// takes it: workers, each with its own encoder, read files and pack them into memory, and
// the caller writes them in archive order. The caller keeps to ordering and writing, and
// bounds the memory: it queues only so many files ahead of the one it writes (`pending`),
// and only files up to a size.
//
// Workers never report anything themselves: what went wrong is kept in the job and the
// caller, on its own thread, tells it when it takes the job. So the encoders are made on
// the caller's thread (one as each job is queued, up to one per worker), and a worker's
// own buffers answer a failed allocation instead of throwing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pack/entry_encoder.h"
#include "pack/fallible_buffer.h"

namespace zuk {

class ParallelPacker {
 public:
  using EncoderFactory = std::function<std::unique_ptr<EntryEncoder>()>;

  enum class Outcome {
    Packed,       // size, CRC and packed form are set
    NotRead,      // the file could not be opened or read: the caller takes it the usual way,
                  // which reports why
    Failed,       // the encoder failed, or the run was interrupted
    OutOfMemory,  // the worker found no memory for the file or its packed form
  };

  // reallocate: how the workers' buffers grow (null: the heap's); tests make it fail.
  ParallelPacker(unsigned threads, const EncoderFactory& makeEncoder,
                 FallibleBuffer::Reallocate reallocate = nullptr);
  ~ParallelPacker();
  ParallelPacker(const ParallelPacker&) = delete;
  ParallelPacker& operator=(const ParallelPacker&) = delete;

  // Queues a file by its path (wide form empty when the narrow one names it) and listed
  // size; jobs are numbered from 0 in queueing order.
  size_t queue(const std::string& path, const std::u16string& pathW, uint64_t sizeHint);
  // Waits until job `index` is done. A file is read up to its listed size at most, as the
  // main thread reads one; changed tells that its size was another by then.
  Outcome take(size_t index, uint64_t& size, uint32_t& crc, PrepackedEncoder& packed,
               bool& changed);
  // Hands back the packed bytes of a taken job once written, for a worker to fill again.
  void recycle(FallibleBuffer&& bytes);
  // Jobs queued but not yet taken, and their listed sizes (queue and take are the caller's).
  size_t pending() const { return queued - taken; }
  uint64_t pendingBytes() const { return queuedBytes; }

 private:
  struct Job {
    std::string path;
    std::u16string pathW;
    uint64_t sizeHint = 0;
    PrepackedEncoder packed;
    uint64_t size = 0;
    uint32_t crc = 0;
    bool changed = false;  // its size was not the listed one when read
    bool done = false;
    Outcome outcome = Outcome::Failed;
  };
  void work();
  // Reads a job's file, up to its listed size, into the first length bytes of data: Packed
  // when read, NotRead when it cannot be opened or read, OutOfMemory when data cannot hold
  // it. changed: the file had another size.
  Outcome readFile(const Job& job, FallibleBuffer& data, size_t& length, bool& changed);

  std::mutex lock;
  std::condition_variable workQueued;  // workers wait here
  std::condition_variable jobDone;     // the caller waits here, for job `awaited`
  size_t awaited = SIZE_MAX;
  std::vector<std::unique_ptr<Job>> jobs;  // by number; taken ones are released
  std::vector<FallibleBuffer> spares;      // written packed buffers, for reuse
  // Encoders made by the caller and not yet taken by a worker (null: one could not be made).
  std::vector<std::unique_ptr<EntryEncoder>> idleEncoders;
  size_t encodersMade = 0;
  size_t queued = 0;
  size_t started = 0;
  size_t taken = 0;
  uint64_t queuedBytes = 0;
  std::atomic<bool> stopping{false};
  EncoderFactory factory;
  FallibleBuffer::Reallocate reallocate;
  const size_t maxSpares;
  std::vector<std::thread> workers;
};

}  // namespace zuk
