// Filter definitions in LZ and PPM blocks, and the pending-filter walk of the window flush:
// plain bytes before a due block are written as they are, the block goes through its filter
// (and the filters chained on its output) and the result is written whole.
#include "unpack/lz_decoder.h"

namespace zuk {

namespace {
// Body lengths: bits 0..2 of the flags give length - 1, with two escapes to longer fields.
constexpr uint32_t kLengthByteFollows = 7;
constexpr uint32_t kLengthWordFollows = 8;
}  // namespace

bool LzDecoder::readLzFilterDefinition() {
  const uint32_t flags = input.readBits(8);
  uint32_t length = (flags & 7) + 1;
  if (length == kLengthByteFollows)
    length = input.readBits(8) + 7;
  else if (length == kLengthWordFollows)
    length = input.readBits(16);
  if (!filterBody.setCount(static_cast<int32_t>(length))) {
    filters.memoryFailed = true;
    return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (input.readPos >= input.inputEnd - 1 && !input.refill() && i + 1 < length) return false;
    filterBody[static_cast<int32_t>(i)] = static_cast<uint8_t>(input.readBits(8));
  }
  return filters.parseDefinition(flags, filterBody.items, length, unpackPos, flushedPos);
}

bool LzDecoder::readPpmFilterDefinition() {
  const int flags = ppm.decodeByte();
  if (flags < 0) return false;
  uint32_t length = (static_cast<uint32_t>(flags) & 7) + 1;
  if (length == kLengthByteFollows) {
    const int b = ppm.decodeByte();
    if (b < 0) return false;
    length = static_cast<uint32_t>(b) + 7;
  } else if (length == kLengthWordFollows) {
    const int b1 = ppm.decodeByte();
    if (b1 < 0) return false;
    const int b2 = ppm.decodeByte();
    if (b2 < 0) return false;
    length = static_cast<uint32_t>(b1) * 256 + static_cast<uint32_t>(b2);
  }
  if (!filterBody.setCount(static_cast<int32_t>(length))) {
    filters.memoryFailed = true;
    return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    const int b = ppm.decodeByte();
    if (b < 0) return false;
    filterBody[static_cast<int32_t>(i)] = static_cast<uint8_t>(b);
  }
  return filters.parseDefinition(static_cast<uint32_t>(flags), filterBody.items, length, unpackPos,
                                 flushedPos);
}

void LzDecoder::resetFilters() { filters.reset(); }

bool LzDecoder::writeDueFilters(uint32_t& border, uint32_t& avail) {
  GrowBuffer<FilterRecord*>& list = filters.pending;
  for (int32_t i = 0; i < list.count; ++i) {
    FilterRecord* f = list[i];
    if (!f) continue;
    if (f->deferred) {
      f->deferred = false;
      continue;
    }
    const uint32_t blockStart = f->blockStart;
    if (((blockStart - border) & kWindowMask) >= avail) continue;
    if (border != blockStart) {
      writeSpan(border, (blockStart - border) & kWindowMask);
      border = blockStart;
      avail = (unpackPos - border) & kWindowMask;
    }
    const uint32_t blockLength = f->blockLength;
    if (blockLength > avail) {
      for (int32_t j = i; j < list.count; ++j)
        if (list[j]) list[j]->deferred = false;
      // Nothing written from a full window: it stays full.
      if (border == unpackPos && avail == kWindowSize) windowFull = true;
      flushedPos = border;
      return false;
    }

    const uint32_t end = (blockStart + blockLength) & kWindowMask;
    FilterMachine& vm = filters.machine;
    if (blockStart < end || end == 0) {
      vm.setMemory(0, window + blockStart, blockLength);
    } else {
      const uint32_t first = kWindowSize - blockStart;
      vm.setMemory(0, window + blockStart, first);
      vm.setMemory(first, window, end);
    }
    filters.runFilter(*f, writtenSize);
    uint32_t outPos = f->outputPos, outSize = f->outputSize;
    filters.dropPending(i);

    while (i + 1 < list.count) {
      FilterRecord* next = list[i + 1];
      if (!next || next->blockStart != blockStart || next->blockLength != outSize || next->deferred)
        break;
      vm.setMemory(0, vm.mem() + outPos, outSize);
      filters.runFilter(*next, writtenSize);
      outPos = next->outputPos;
      outSize = next->outputSize;
      ++i;
      filters.dropPending(i);
    }

    // Filter output is not cut at the expected size.
    io.writeUnpacked(vm.mem() + outPos, static_cast<int32_t>(outSize));
    writtenSize += outSize;
    border = end;
    avail = (unpackPos - border) & kWindowMask;
  }
  return true;
}

}  // namespace zuk
