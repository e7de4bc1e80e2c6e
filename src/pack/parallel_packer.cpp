#include "pack/parallel_packer.h"

#include "platform/cpu_features.h"
#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace zuk {

namespace {

// Packed buffers kept for reuse are at most this large: most files are small, and a large
// one would hold its memory to the end of the run.
constexpr size_t kSpareCapacityMax = 1u << 20;
// The same for a worker's input buffer between files.
constexpr size_t kKeptInputMax = 4u << 20;

}  // namespace

ParallelPacker::ParallelPacker(unsigned threads, const EncoderFactory& makeEncoder,
                               FallibleBuffer::Reallocate realloc)
    : factory(makeEncoder), reallocate(realloc), maxSpares(2 * static_cast<size_t>(threads)) {
  // Process-wide tables and answers the workers read are filled before they start.
  prepareCrc32Table();
  cpuFeatures();
  ntMajorVersion();
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
}

ParallelPacker::~ParallelPacker() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  workQueued.notify_all();
  for (std::thread& t : workers) t.join();
}

size_t ParallelPacker::queue(const std::string& path, const std::u16string& pathW,
                             uint64_t sizeHint) {
  queuedBytes += sizeHint;
  auto job = std::make_unique<Job>();
  job->path = path;
  job->pathW = pathW;
  job->sizeHint = sizeHint;
  // A worker takes an encoder with its first job: one per job queued is enough, and an
  // encoder that cannot be set up ends the run here, on this thread.
  std::unique_ptr<EntryEncoder> encoder;
  const bool another = encodersMade < workers.size();
  if (another) {
    encoder = factory();
    ++encodersMade;
  }
  size_t index;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (another) idleEncoders.push_back(std::move(encoder));
    jobs.push_back(std::move(job));
    index = queued++;
  }
  workQueued.notify_one();
  return index;
}

ParallelPacker::Outcome ParallelPacker::take(size_t index, uint64_t& size, uint32_t& crc,
                                             PrepackedEncoder& packed, bool& changed) {
  std::unique_lock<std::mutex> guard(lock);
  awaited = index;
  jobDone.wait(guard, [&] { return jobs[index]->done; });
  awaited = SIZE_MAX;
  std::unique_ptr<Job> job = std::move(jobs[index]);
  ++taken;
  guard.unlock();
  queuedBytes -= job->sizeHint;
  size = job->size;
  crc = job->crc;
  changed = job->changed;
  packed.methodByte = job->packed.methodByte;
  packed.version = job->packed.version;
  packed.bytes = std::move(job->packed.bytes);
  return job->outcome;
}

void ParallelPacker::recycle(FallibleBuffer&& bytes) {
  if (bytes.Capacity() == 0 || bytes.Capacity() > kSpareCapacityMax) return;
  std::lock_guard<std::mutex> guard(lock);
  if (spares.size() < maxSpares) spares.push_back(std::move(bytes));
}

ParallelPacker::Outcome ParallelPacker::readFile(const Job& job, FallibleBuffer& data,
                                                 size_t& length, bool& changed) {
  DiskFile in;
  if (!in.OpenUnlisted(job.path.c_str(), job.pathW.empty() ? nullptr : job.pathW.c_str()))
    return Outcome::NotRead;
  // Straight into the buffer, which keeps its memory from file to file: room for the
  // listed size and one byte more, which shows whether the file has grown since. What lies
  // beyond the listed size is not packed, as on the main thread.
  const size_t listed = static_cast<size_t>(job.sizeHint);
  length = 0;
  if (!data.Reserve(listed + 1)) return Outcome::OutOfMemory;
  for (;;) {
    const size_t room = listed + 1 - length;
    const int32_t n = in.Read(data.Data() + length,
                              room > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(room));
    if (n < 0) return Outcome::NotRead;
    if (n == 0) break;
    length += static_cast<size_t>(n);
    if (length > listed) break;
  }
  changed = length != listed;
  if (length > listed) length = listed;
  return Outcome::Packed;
}

void ParallelPacker::work() {
  std::unique_ptr<EntryEncoder> encoder;  // taken with the first job
  FallibleBuffer data(reallocate);        // the file being packed, read whole
  for (;;) {
    Job* job;
    size_t index;
    FallibleBuffer sink(reallocate);
    {
      std::unique_lock<std::mutex> guard(lock);
      workQueued.wait(guard, [&] { return stopping || started < queued; });
      if (stopping) return;
      index = started++;
      job = jobs[index].get();
      if (!encoder && !idleEncoders.empty()) {
        encoder = std::move(idleEncoders.back());
        idleEncoders.pop_back();
      }
      if (!spares.empty()) {
        sink = std::move(spares.back());
        spares.pop_back();
        sink.Clear();
      }
    }
    size_t length = 0;
    uint32_t crc = 0;
    bool changed = false;
    Outcome outcome = encoder ? readFile(*job, data, length, changed) : Outcome::Failed;
    if (outcome == Outcome::Packed) {
      // In pieces, as a file is streamed: the encoder may cut its blocks where pieces end.
      constexpr size_t kPiece = 1 << 16;
      const uint8_t* bytes = data.Data();
      bool ok = encoder->beginEntry(false, sink);
      // A Ctrl+C ends the run: the caller is waiting for this file and will stop after it.
      for (size_t at = 0; ok && at < length && !stopping && !interruptRequested(); at += kPiece) {
        const size_t n = length - at < kPiece ? length - at : kPiece;
        ok = encoder->encode(bytes + at, n, sink);
      }
      // Cut short, the packed data would not match the CRC: the job fails.
      ok = ok && !stopping && !interruptRequested() && encoder->endEntry(sink);
      outcome = sink.outOfMemory() ? Outcome::OutOfMemory
                                   : (ok ? Outcome::Packed : Outcome::Failed);
      crc = crc32Of(bytes, length);
    }
    // A large file's buffer is not kept: every worker would hold one to the end of the run.
    if (data.Capacity() > kKeptInputMax) data.Release();
    bool wanted;
    {
      std::lock_guard<std::mutex> guard(lock);
      wanted = index == awaited;
      job->size = length;
      job->crc = crc;
      job->changed = changed;
      if (encoder) {
        job->packed.methodByte = encoder->method();
        job->packed.version = encoder->unpVersion();
      }
      job->packed.bytes = std::move(sink);
      job->outcome = outcome;
      job->done = true;
    }
    if (wanted) jobDone.notify_one();
  }
}

}  // namespace zuk
