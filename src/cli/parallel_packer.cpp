#include "cli/parallel_packer.h"

#include "platform/cpu_features.h"
#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace zuk::cli {

namespace {

// Packed buffers kept for reuse are at most this large: most files are small, and a large
// one would hold its memory to the end of the run.
constexpr size_t kSpareCapacityMax = 1u << 20;
// The same for a worker's input buffer between files.
constexpr size_t kKeptInputMax = 4u << 20;

}  // namespace

ParallelPacker::ParallelPacker(unsigned threads, const EncoderFactory& makeEncoder)
    : factory(makeEncoder), maxSpares(2 * static_cast<size_t>(threads)) {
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
  size_t index;
  {
    std::lock_guard<std::mutex> guard(lock);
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

void ParallelPacker::recycle(std::vector<uint8_t>&& bytes) {
  if (bytes.capacity() == 0 || bytes.capacity() > kSpareCapacityMax) return;
  std::lock_guard<std::mutex> guard(lock);
  if (spares.size() < maxSpares) spares.push_back(std::move(bytes));
}

bool ParallelPacker::readFile(const Job& job, std::vector<uint8_t>& data, size_t& length,
                              bool& changed) {
  DiskFile in;
  if (!in.OpenUnlisted(job.path.c_str(), job.pathW.empty() ? nullptr : job.pathW.c_str()))
    return false;
  // Straight into the buffer, which keeps its size from file to file: room for the listed
  // size and one byte more, which shows whether the file has grown since. What lies
  // beyond the listed size is not packed, as on the main thread.
  const size_t listed = static_cast<size_t>(job.sizeHint);
  length = 0;
  if (data.size() <= listed) data.resize(listed + 1);
  for (;;) {
    const size_t room = listed + 1 - length;
    const int32_t n = in.Read(data.data() + length,
                              room > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(room));
    if (n < 0) return false;
    if (n == 0) break;
    length += static_cast<size_t>(n);
    if (length > listed) break;
  }
  changed = length != listed;
  if (length > listed) length = listed;
  return true;
}

void ParallelPacker::work() {
  std::unique_ptr<EntryEncoder> encoder;  // made for the first job: setting up costs
  std::vector<uint8_t> data;              // the file being packed, read whole
  for (;;) {
    Job* job;
    size_t index;
    VectorSink sink;
    {
      std::unique_lock<std::mutex> guard(lock);
      workQueued.wait(guard, [&] { return stopping || started < queued; });
      if (stopping) return;
      index = started++;
      job = jobs[index].get();
      if (!spares.empty()) {
        sink.bytes = std::move(spares.back());
        spares.pop_back();
        sink.bytes.clear();
      }
    }
    size_t length = 0;
    Outcome outcome = Outcome::NotRead;
    uint32_t crc = 0;
    bool changed = false;
    if (!encoder) encoder = factory();
    if (readFile(*job, data, length, changed)) {
      // In pieces, as a file is streamed: the encoder may cut its blocks where pieces end.
      constexpr size_t kPiece = 1 << 16;
      bool ok = encoder->beginEntry(false, sink);
      // A Ctrl+C ends the run: the caller is waiting for this file and will stop after it.
      for (size_t at = 0; ok && at < length && !stopping && !interruptRequested(); at += kPiece) {
        const size_t n = length - at < kPiece ? length - at : kPiece;
        ok = encoder->encode(data.data() + at, n, sink);
      }
      // Cut short, the packed data would not match the CRC: the job fails.
      ok = ok && !stopping && !interruptRequested() && encoder->endEntry(sink);
      outcome = ok ? Outcome::Packed : Outcome::Failed;
      crc = crc32Of(data.data(), length);
    }
    // A large file's buffer is not kept: every worker would hold one to the end of the run.
    if (data.size() > kKeptInputMax) std::vector<uint8_t>().swap(data);
    bool wanted;
    {
      std::lock_guard<std::mutex> guard(lock);
      wanted = index == awaited;
      job->size = length;
      job->crc = crc;
      job->changed = changed;
      job->packed.methodByte = encoder->method();
      job->packed.version = encoder->unpVersion();
      job->packed.bytes = std::move(sink.bytes);
      job->outcome = outcome;
      job->done = true;
    }
    if (wanted) jobDone.notify_one();
  }
}

}  // namespace zuk::cli
