// Feeds filter bytecode and filter definitions to the filter machine and scheduler.
//
// Byte 0 selects the mode. Mode even: the rest is bytecode, compiled and run twice over a
// block (registers R0, R1 and the block length from bytes 1..6). Mode odd: the rest is a
// series of definitions, each [flags][length, 2 bytes][body], parsed with moving window
// positions; every filter it leaves pending is run and dropped.
#include <cstdint>
#include <cstring>

#include "filter_steps.h"
#include "unpack/filter_scheduler.h"

using namespace zuk;

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

void runPending(FilterScheduler& s, int64_t written) {
  for (int32_t i = 0; i < s.pending.count; ++i) {
    FilterRecord* f = s.pending[i];
    if (!f) continue;
    s.runFilter(*f, written);
    if (f->outputPos + f->outputSize > kFilterMemorySize) __builtin_trap();
    s.dropPending(i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static FilterScheduler* sched = new FilterScheduler();
  sched->machine.stepBudget = kFuzzFilterSteps;
  sched->reset();
  if (!sched->machine.ensureMemory()) __builtin_trap();
  if ((data[0] & 1) == 0) {
    CompiledFilter program;
    const uint32_t length = static_cast<uint32_t>(size - 7 < 0xFFFF ? size - 7 : 0xFFFF);
    if (!sched->machine.compileProgram(program, data + 7, length)) __builtin_trap();
    const uint32_t block = le16(data + 5) * 5;
    uint8_t global[kFilterGlobalFixedSize] = {};
    std::memcpy(global + kGlobalBlockLength, &block, 4);
    FilterRunInput run{
        &program,
        global,
        sizeof global,
        program.staticData.items,
        static_cast<uint32_t>(program.staticData.count),
        {le16(data + 1), le16(data + 3) * 0x10001u, 0, kFilterWorkSize, block, 0, 0}};
    uint32_t pos = 0, n = 0;
    for (int pass = 0; pass < 2; ++pass) {
      sched->machine.runFilterProgram(run, pos, n);
      if (pos + n > kFilterMemorySize) __builtin_trap();
    }
    return 0;
  }
  size_t at = 1;
  uint32_t unpackPos = 0, flushedPos = 0;
  while (at + 3 <= size) {
    const uint32_t flags = data[at];
    uint32_t length = le16(data + at + 1);
    at += 3;
    if (length > size - at) length = static_cast<uint32_t>(size - at);
    sched->parseDefinition(flags, data + at, length, unpackPos, flushedPos);
    at += length;
    unpackPos = (unpackPos + length * 4099) & 0x3FFFFF;
    if (flags & 1) flushedPos = unpackPos;
    runPending(*sched, at);
  }
  return 0;
}
