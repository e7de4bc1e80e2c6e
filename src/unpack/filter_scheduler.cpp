/*
 * Turns filter definition records into pending filter runs. A record names a program by number:
 * either a new one, whose bytecode it carries and which is compiled and kept, or an earlier one
 * reused with its use count raised. programs and lastBlockLengths grow together under that number,
 * and lastProgramIndex supplies it to records that omit it. Each pending record points into its
 * program's compiled code and holds its own block position, registers, global area and static-data
 * copy; runFilter adds the written size and runs it on the shared machine.
 */
#include "unpack/filter_scheduler.h"

#include <new>

#include "platform/portability.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// Null when the memory cannot be had.
template <typename T>
T* createObject() {
  void* p = memAlloc(sizeof(T));
  // Placement-new into memAlloc memory; destroyObject undoes it and accepts null.
  return p ? new (p) T() : nullptr;
}

template <typename T>
void destroyObject(T* p) {
  if (!p) return;
  p->~T();
  memFree(p);
}

constexpr uint32_t kFlagProgramNumber = 0x80;
constexpr uint32_t kFlagStartFurther = 0x40;
constexpr uint32_t kFlagBlockLength = 0x20;
constexpr uint32_t kFlagRegisters = 0x10;
constexpr uint32_t kFlagGlobalData = 0x08;
constexpr uint32_t kStartFurther = 258;
constexpr uint32_t kMaxCodeSize = 0x10000;
constexpr uint32_t kMaxGlobalData = 0x10000;
constexpr uint32_t kMaxCopiedStaticData = 0x2000;
constexpr uint32_t kWindowMaskForFilters = 0x3FFFFF;

}  // namespace

FilterScheduler::FilterScheduler() : definition(nullptr) {}

FilterScheduler::~FilterScheduler() {
  reset();
  programs.resetBuffer();
  pending.resetBuffer();
}

// Pending records point into the programs' compiled code, so both lists are emptied together.
void FilterScheduler::reset() {
  for (int32_t i = 0; i < programs.count; ++i) destroyObject(programs[i]);
  for (int32_t i = 0; i < pending.count; ++i) destroyObject(pending[i]);
  // Shrinking never fails.
  (void)programs.setCount(0);
  (void)pending.setCount(0);
  (void)lastBlockLengths.setCount(0);
  lastProgramIndex = 0;
}

void FilterScheduler::dropPending(int32_t i) {
  destroyObject(pending[i]);
  pending[i] = nullptr;
}

// Compacts live records to the front in order and reuses the first freed slot, so [A, null, B]
// becomes [A, B, record]; the list grows only when it has no holes.
bool FilterScheduler::enterPending(FilterRecord* record) {
  int32_t live = 0;
  for (int32_t i = 0; i < pending.count; ++i) {
    if (pending[i]) pending[live++] = pending[i];
  }
  if (live == pending.count) return pending.pushElement(record);
  pending[live] = record;
  for (int32_t i = live + 1; i < pending.count; ++i) pending[i] = nullptr;
  return true;
}

bool FilterScheduler::parseDefinition(uint32_t flags, const uint8_t* body, uint32_t length,
                                      uint32_t unpackPos, uint32_t flushedPos) {
  if (!machine.ensureMemory()) return failForMemory();
  const uint32_t kept = length < static_cast<uint32_t>(BitReader::kBufferSize)
                            ? length
                            : static_cast<uint32_t>(BitReader::kBufferSize);
  if (kept) memCopy(definition.buffer, body, kept);
  // Fields that run past the body read zeros.
  if (definitionDirtyEnd > kept) memFill(definition.buffer + kept, 0, definitionDirtyEnd - kept);
  definitionDirtyEnd = kept;
  definition.resetPosition();
  definition.inputEnd = static_cast<int32_t>(kept);
  BitReader& in = definition;

  uint32_t number = lastProgramIndex;
  // Number 0 clears every program and pending filter and defines program 0 anew; n > 0 names
  // program n - 1, and a number equal to the program count defines a new program.
  if (flags & kFlagProgramNumber) {
    const uint32_t n = readFilterNumber(in);
    if (n == 0) {
      reset();
      number = 0;
    } else {
      number = n - 1;
    }
  }
  const uint32_t programCount = static_cast<uint32_t>(programs.count);
  if (number > programCount || number > static_cast<uint32_t>(lastBlockLengths.count)) return false;
  lastProgramIndex = number;
  const bool newProgram = number == programCount;
  const uint32_t useCount = newProgram ? 0 : programs[static_cast<int32_t>(number)]->useCount + 1;

  uint32_t start = readFilterNumber(in);
  if (flags & kFlagStartFurther) start += kStartFurther;
  uint32_t blockLength = 0;
  // Without a length field, the program's last length is used, or 0 for a new program.
  if (flags & kFlagBlockLength)
    blockLength = readFilterNumber(in);
  else if (number < static_cast<uint32_t>(lastBlockLengths.count))
    blockLength = lastBlockLengths[static_cast<int32_t>(number)];

  // By default R3 holds the work size, R4 the block length and R5 the use count; bit i of the
  // 7-bit mask replaces Ri with a number from the record.
  uint32_t regs[7] = {0, 0, 0, kFilterWorkSize, blockLength, useCount, 0};
  if (flags & kFlagRegisters) {
    const uint32_t mask = in.readBits(7);
    for (int i = 0; i < 7; ++i)
      if (mask & (1u << i)) regs[i] = readFilterNumber(in);
  }

  FilterProgram* created = nullptr;
  if (newProgram) {
    const uint32_t size = readFilterNumber(in);
    if (size == 0 || size >= kMaxCodeSize) return false;
    if (!bytecode.setCount(static_cast<int32_t>(size))) return failForMemory();
    for (uint32_t i = 0; i < size; ++i)
      bytecode[static_cast<int32_t>(i)] = static_cast<uint8_t>(in.readBits(8));
    created = createObject<FilterProgram>();
    if (!created || !machine.compileProgram(created->compiled, bytecode.items, size)) {
      destroyObject(created);
      return failForMemory();
    }
  }

  FilterRecord* f = createObject<FilterRecord>();
  if (!f || !f->globalData.setCount(static_cast<int32_t>(kFilterGlobalFixedSize))) {
    destroyObject(f);
    destroyObject(created);
    return failForMemory();
  }
  if (flags & kFlagGlobalData) {
    const uint32_t n = readFilterNumber(in);
    if (n >= kMaxGlobalData) {
      destroyObject(f);
      destroyObject(created);
      return false;
    }
    if (!f->globalData.setCount(static_cast<int32_t>(kFilterGlobalFixedSize + n))) {
      destroyObject(f);
      destroyObject(created);
      return failForMemory();
    }
    for (uint32_t i = 0; i < n; ++i)
      f->globalData[static_cast<int32_t>(kFilterGlobalFixedSize + i)] =
          static_cast<uint8_t>(in.readBits(8));
  }

  // Everything is read: commit. Room for the new program is made first, so that a failure
  // leaves the lists as they were.
  if (created) {
    if (!programs.pushElement(created)) {
      destroyObject(f);
      destroyObject(created);
      return failForMemory();
    }
    if (!lastBlockLengths.pushElement(blockLength)) {
      // Undoing the push keeps programs and lastBlockLengths the same length.
      --programs.count;
      destroyObject(f);
      destroyObject(created);
      return failForMemory();
    }
  } else {
    programs[static_cast<int32_t>(number)]->useCount = useCount;
  }
  lastBlockLengths[static_cast<int32_t>(number)] = blockLength;
  FilterProgram* program = programs[static_cast<int32_t>(number)];

  f->blockStart = (unpackPos + start) & kWindowMaskForFilters;
  f->blockLength = blockLength;
  f->useCount = useCount;
  // Deferred when flushedPos is ahead of unpackPos by at most start, measured in the wrapped
  // window. For example, unpackPos 100, flushedPos 150 and start 60 give 50 <= 60, so true.
  f->deferred =
      flushedPos != unpackPos && ((flushedPos - unpackPos) & kWindowMaskForFilters) <= start;
  f->program = &program->compiled;
  for (int i = 0; i < 7; ++i) f->initRegisters[i] = regs[i];
  const int32_t staticSize = program->compiled.staticData.count;
  // Static data of 0x2000 bytes or more is not copied, and the record's static area stays empty.
  if (staticSize > 0 && static_cast<uint32_t>(staticSize) < kMaxCopiedStaticData)
    if (!f->staticData.assignFrom(program->compiled.staticData)) {
      destroyObject(f);
      // The program is already committed here, so only the record is freed.
      return failForMemory();
    }

  uint8_t* g = f->globalData.items;
  memFill(g, 0, kFilterGlobalFixedSize);
  // The fixed 0x40 bytes hold R0..R6 at 0..0x18, the block length at 0x1C and the use count at
  // 0x2C; runFilter fills in the written-size words.
  for (int i = 0; i < 7; ++i) storeLe32(g + 4 * i, regs[i]);
  storeLe32(g + kGlobalBlockLength, blockLength);
  storeLe32(g + kGlobalUseCount, useCount);
  if (!enterPending(f)) {
    destroyObject(f);
    return failForMemory();
  }
  return true;
}

void FilterScheduler::runFilter(FilterRecord& f, int64_t writtenSize) {
  const uint64_t written = static_cast<uint64_t>(writtenSize);
  // R6 gets the low 32 bits of the written size, and the global area gets all 64 bits as two
  // words; the R6 word that parseDefinition stored in the global area is left as it was.
  f.initRegisters[6] = static_cast<uint32_t>(written);
  storeLe32(f.globalData.items + kGlobalWrittenLow, static_cast<uint32_t>(written));
  storeLe32(f.globalData.items + kGlobalWrittenHigh, static_cast<uint32_t>(written >> 32));
  FilterRunInput run;
  run.program = f.program;
  run.globalData = f.globalData.items;
  run.globalSize = static_cast<uint32_t>(f.globalData.count);
  run.staticData = f.staticData.items;
  run.staticSize = static_cast<uint32_t>(f.staticData.count);
  for (int i = 0; i < 7; ++i) run.initRegisters[i] = f.initRegisters[i];
  machine.runFilterProgram(run, f.outputPos, f.outputSize);
}

}  // namespace zuk
