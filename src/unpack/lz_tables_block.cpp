// Table blocks and the end-of-block code of LZ blocks.
#include <cstring>

#include "unpack/lz_decoder.h"

namespace zuk {

bool LzDecoder::readEndOfBlock() {
  const uint32_t v = input.peek16();
  if (v & 0x8000) {
    // Another table block follows within this entry.
    input.skipBits(1);
    tablesValid = false;
    return readTableBlock();
  }
  // The entry ends; the second bit says whether the next solid entry brings new tables.
  input.skipBits(2);
  tablesValid = (v & 0x4000) == 0;
  return false;
}

bool LzDecoder::readTableBlock() {
  if (input.readPos > input.inputEnd - 25 && !input.refill()) return false;
  input.alignToByte();
  const uint32_t v = input.peek16();
  if (v & 0x8000) {
    codingMode = CodingMode::Ppm;
    return startPpmBlock();
  }
  codingMode = CodingMode::Lz;
  lastLowBits = 0;
  lowBitsRepeat = 0;
  // Without the delta bit the lengths are sent afresh.
  if (!(v & 0x4000)) std::memset(oldLengths, 0, sizeof oldLengths);
  input.skipBits(2);

  uint8_t newLengths[kTableListSize];
  if (!readCodeLengths(input, lengthCodeTable, oldLengths, newLengths)) return false;
  tablesValid = true;
  if (input.readPos > input.inputEnd) return false;

  mainTable.build(newLengths + kMainTableOffset, kMainSymbols);
  distanceTable.build(newLengths + kDistanceTableOffset, kDistanceSymbols);
  lowDistanceTable.build(newLengths + kLowDistanceTableOffset, kLowDistanceSymbols);
  repeatLengthTable.build(newLengths + kRepeatLengthTableOffset, kRepeatLengthSymbols);
  std::memcpy(oldLengths, newLengths, sizeof oldLengths);
  return true;
}

}  // namespace zuk
