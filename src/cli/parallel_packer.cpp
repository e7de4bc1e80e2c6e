#include "cli/parallel_packer.h"

#include "platform/cpu_features.h"
#include "platform/crc32.h"
#include "platform/terminal.h"

namespace zuk::cli {

ParallelPacker::ParallelPacker(unsigned threads, const EncoderFactory& makeEncoder)
    : factory(makeEncoder) {
  // Process-wide tables the workers read are filled before they start.
  prepareCrc32Table();
  cpuFeatures();
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
}

ParallelPacker::~ParallelPacker() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& t : workers) t.join();
}

size_t ParallelPacker::queue(std::vector<uint8_t> data) {
  queuedBytes += data.size();
  auto job = std::make_unique<Job>();
  job->data = std::move(data);
  size_t index;
  {
    std::lock_guard<std::mutex> guard(lock);
    jobs.push_back(std::move(job));
    index = queued++;
  }
  changed.notify_all();
  return index;
}

bool ParallelPacker::take(size_t index, uint64_t& size, uint32_t& crc, PrepackedEncoder& packed) {
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [&] { return jobs[index]->done; });
  std::unique_ptr<Job> job = std::move(jobs[index]);
  ++taken;
  guard.unlock();
  queuedBytes -= job->size;
  size = job->size;
  crc = job->crc;
  packed.methodByte = job->packed.methodByte;
  packed.version = job->packed.version;
  packed.bytes = std::move(job->packed.bytes);
  return job->ok;
}

void ParallelPacker::work() {
  std::unique_ptr<EntryEncoder> encoder = factory();
  for (;;) {
    Job* job;
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return stopping || started < queued; });
      if (stopping) return;
      job = jobs[started++].get();
    }
    VectorSink sink;
    const std::vector<uint8_t>& data = job->data;
    // In pieces, as a file is streamed: the encoder may cut its blocks where pieces end.
    constexpr size_t kPiece = 1 << 16;
    bool ok = encoder->beginEntry(false, sink);
    // A Ctrl+C ends the run: the caller is waiting for this file and will stop after it.
    for (size_t at = 0; ok && at < data.size() && !stopping && !interruptRequested();
         at += kPiece) {
      const size_t n = data.size() - at < kPiece ? data.size() - at : kPiece;
      ok = encoder->encode(data.data() + at, n, sink);
    }
    // Cut short, the packed data would not match the CRC: the job fails.
    ok = ok && !stopping && !interruptRequested() && encoder->endEntry(sink);
    const uint32_t crc = crc32Of(data.data(), data.size());
    {
      std::lock_guard<std::mutex> guard(lock);
      job->size = data.size();
      job->crc = crc;
      job->packed.methodByte = encoder->method();
      job->packed.version = encoder->unpVersion();
      job->packed.bytes = std::move(sink.bytes);
      job->ok = ok;
      job->done = true;
      std::vector<uint8_t>().swap(job->data);
    }
    changed.notify_all();
  }
}

}  // namespace zuk::cli
