// Filter programs and pending filters of one decoder: definitions from the compressed stream
// become FilterRecords waiting for their blocks; the window flush (lz_filter_stream.cpp) runs
// them on the FilterMachine once their blocks are decoded.
#pragma once

#include "platform/grow_buffer.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_machine.h"

namespace zuk {

struct FilterProgram {
  CompiledFilter compiled;
  uint32_t useCount = 0;  // 0 when defined, +1 for every later definition that uses it
};

struct FilterRecord {
  uint32_t blockStart = 0;  // window position of the block's first byte
  uint32_t blockLength = 0;
  uint32_t useCount = 0;
  // The block starts beyond the window's current cycle: the next flush skips it once.
  bool deferred = false;
  CompiledFilter* program = nullptr;
  GrowBuffer<uint8_t> staticData;  // only when the program's has 1..0x1FFF bytes
  GrowBuffer<uint8_t> globalData;  // image of the global area, at least its fixed part
  uint32_t initRegisters[7] = {};
  uint32_t outputPos = 0;
  uint32_t outputSize = 0;
};

class FilterScheduler {
 public:
  FilterScheduler();
  ~FilterScheduler();
  FilterScheduler(const FilterScheduler&) = delete;
  FilterScheduler& operator=(const FilterScheduler&) = delete;

  // Forgets every program and pending filter.
  void reset();

  // Parses one definition body and enters the filter it defines; on failure nothing is
  // entered and no program is added (memoryFailed tells a failure for memory from bad
  // data). unpackPos/flushedPos are the decoder's positions.
  bool parseDefinition(uint32_t flags, const uint8_t* body, uint32_t length, uint32_t unpackPos,
                       uint32_t flushedPos);

  // Runs a pending filter's program on the machine, with the bytes written so far for the
  // entry in R6 and the global area; sets its output area.
  void runFilter(FilterRecord& filter, int64_t writtenSize);

  // Destroys the pending filter at index i and leaves a hole.
  void dropPending(int32_t i);

  FilterMachine machine;
  GrowBuffer<FilterProgram*> programs;  // index = program number
  GrowBuffer<uint32_t> lastBlockLengths;
  uint32_t lastProgramIndex = 0;
  GrowBuffer<FilterRecord*> pending;  // definition order; null entries are holes
  // A definition failed for want of memory; stays set until the decoder looks.
  bool memoryFailed = false;

 private:
  [[nodiscard]] bool enterPending(FilterRecord* record);
  bool failForMemory() {
    memoryFailed = true;
    return false;
  }

  BitReader definition;  // reads a definition body from a buffer filled here
  // Bytes of definition's buffer from this index on are zero (as the reader allocated them):
  // a new body clears only what an earlier one left behind its own bytes.
  uint32_t definitionDirtyEnd = 0;
  GrowBuffer<uint8_t> bytecode;
};

}  // namespace zuk
