// The per-byte walk of the PPM model, shared by every coder. A Side supplies four steps:
//   binary(weight, byte) -> hit     a one-byte context: did its byte come?
//   begin(scale) -> ok              a frequency interval of total scale starts
//   pick(highCount, byte) -> bool   is this the state (highCount is its cumulative end)?
//   code(low, high, scale)          the chosen interval (escape: high = scale)
// The decode side answers pick from the count it read; the encode side from the byte.
#pragma once

#include "unpack/ppm_model.h"

namespace zuk {

template <class Coder>
struct PpmDecodeSide {
  Coder& coder;
  uint32_t count = 0;
  explicit PpmDecodeSide(Coder& c) : coder(c) {}
  bool binary(uint32_t weight, uint8_t) { return coder.decodeBit(weight); }
  bool begin(uint32_t scale) {
    count = coder.threshold(scale);
    return count < scale;
  }
  // States are tested in cumulative order, so the first whose end passes the decoded count is the
  // one.
  bool pick(uint32_t highCount, uint8_t) const { return count < highCount; }
  void code(uint32_t low, uint32_t high, uint32_t) { coder.consume(low, high); }
};

template <class Coder>
struct PpmEncodeSide {
  Coder& coder;
  uint8_t symbol;
  PpmEncodeSide(Coder& c, uint8_t s) : coder(c), symbol(s) {}
  bool binary(uint32_t weight, uint8_t b) {
    const bool hit = b == symbol;
    coder.encodeBit(weight, hit);
    return hit;
  }
  bool begin(uint32_t) { return true; }
  // A pick that never matches leaves the caller to code the escape with high equal to scale.
  bool pick(uint32_t, uint8_t b) const { return b == symbol; }
  void code(uint32_t low, uint32_t high, uint32_t scale) { coder.encode(low, high, scale); }
};

namespace ppm_detail {
constexpr uint8_t kEscapeStart[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
}

template <class Side>
int PpmModel::codeByte(Side& side) {
  // A damaged model can leave currentContext pointing at text or past the units, so it is checked
  // before each byte.
  if (!arena.exists() || !usable(currentContext)) return -1;
  uint8_t* cp = ptr(currentContext);
  // A count of 1 marks a one-byte context, whose single state is inline at offset 2.
  if (loadLe16(cp) != 1) {
    if (!usable(loadLe32(cp + 4)) || !codeFirst(side, currentContext)) return -1;
  } else if (!codeBinary(side, cp)) {
    return -1;
  }
  for (;;) {
    // lastState is set when the byte was found and null after an escape, which moves the walk to a
    // shorter context.
    if (lastState) {
      const int value = lastState[0];
      const uint32_t child = loadLe32(lastState + 2);
      // When no context escaped and the state's successor is a real context, the model moves there
      // without any update.
      if (orderDrop == 0 && child > arena.textPos) {
        currentContext = longestContext = child;
      } else {
        updateModel();
        if (maskEpoch == 0) clearMask();
      }
      return value;
    }
    uint32_t c = currentContext;
    // Each climb raises orderDrop; contexts with no more states than are already masked are passed
    // over, and escaping past the root reaches reference 0, which fails the usable check.
    do {
      ++orderDrop;
      c = loadLe32(ptr(c) + 8);
      if (!usable(c)) return -1;
    } while (loadLe16(ptr(c)) == maskedCount);
    currentContext = c;
    if (!codeMasked(side, c)) return -1;
  }
}

template <class Side>
bool PpmModel::codeBinary(Side& side, uint8_t* cp) {
  uint8_t* s = cp + 2;
  const uint32_t shorter = loadLe32(cp + 8);
  if (!usable(shorter)) return false;
  highBitsSeen = lastState ? highByteFlag[lastState[0]] : 0;
  // Row from the state's weight (1..128 → 0..127); column sums lastWasHit (0/1), the shorter
  // context's count class (0,2,4,6), highBitsSeen (0/8), twice the byte's flag (0/16), and 0x20
  // when runScore is negative, so it stays below 64.
  uint16_t& w = binaryWeights[(s[1] - 1) & 127]
                             [lastWasHit + binColumnOfCount[(loadLe16(ptr(shorter)) - 1) & 255] +
                              highBitsSeen + 2 * highByteFlag[s[0]] + ((runScore >> 26) & 0x20)];
  const uint32_t weight = w;
  if (side.binary(weight, s[0])) {
    lastState = s;
    if (s[1] < 128) ++s[1];
    // The weight moves 1/128 of the way toward 2^14: e.g. 8192 becomes 8192 - 64 + 128 = 8256.
    w = static_cast<uint16_t>(weight - ((weight + 32) >> 7) + 128);
    lastWasHit = 1;
    ++runScore;
  } else {
    w = static_cast<uint16_t>(weight - ((weight + 32) >> 7));
    // After a miss the new weight picks the escape base that updateModel uses when this byte is
    // added elsewhere, and the inline byte is excluded.
    escapeBase = ppm_detail::kEscapeStart[(w >> 10) & 15];
    maskedCount = 1;
    maskStamp[s[0]] = maskEpoch;
    lastWasHit = 0;
    lastState = nullptr;
  }
  return true;
}

template <class Side>
bool PpmModel::codeFirst(Side& side, uint32_t context) {
  uint8_t* cp = ptr(context);
  const uint32_t n = loadLe16(cp);
  const uint32_t scale = loadLe16(cp + 2);
  if (n > 256) return false;
  uint8_t* p = ptr(loadLe32(cp + 4));
  if (!side.begin(scale)) return false;
  // The first state is usually the heaviest, so it is tried first with low 0.
  uint32_t hi = p[1];
  if (side.pick(hi, p[0])) {
    side.code(0, hi, scale);
    // lastWasHit is 1 when the first state held more than half of the scale.
    lastWasHit = 2 * hi > scale;
    runScore += lastWasHit;
    lastState = p;
    p[1] = static_cast<uint8_t>(p[1] + 4);
    storeLe16(cp + 2, scale + 4);
    if (p[1] > kMaxWeight) rescale(context);
    return true;
  }
  // The previous byte's state is needed for highBitsSeen below; without one the structure is
  // treated as broken.
  if (!lastState) return false;
  lastWasHit = 0;
  for (uint32_t i = 1; i < n; ++i) {
    p += 6;
    hi += p[1];
    if (side.pick(hi, p[0])) {
      side.code(hi - p[1], hi, scale);
      lastState = p;
      p[1] = static_cast<uint8_t>(p[1] + 4);
      storeLe16(cp + 2, scale + 4);
      // p[-5] is the previous state's weight; a state that outgrows it moves up one place, keeping
      // weights roughly descending.
      if (p[1] > p[-5]) {
        swapStates(p, p - 6);
        lastState = p - 6;
        if (lastState[1] > kMaxWeight) rescale(context);
      }
      return true;
    }
  }
  highBitsSeen = highByteFlag[lastState[0]];
  // The escape is the part of the scale above the last state's cumulative end.
  side.code(hi, scale, scale);
  uint8_t* s = ptr(loadLe32(cp + 4));
  // Every byte of this context is stamped so shorter contexts leave them out.
  for (uint32_t i = 0; i < n; ++i) maskStamp[s[6 * i]] = maskEpoch;
  maskedCount = n;
  lastState = nullptr;
  return true;
}

template <class Side>
bool PpmModel::codeMasked(Side& side, uint32_t context) {
  uint8_t* cp = ptr(context);
  const uint32_t n = loadLe16(cp);
  // A context with no more states than are masked would leave nothing to code.
  if (n <= maskedCount || n > 256) return false;
  const uint32_t statesRef = loadLe32(cp + 4);
  if (!usable(statesRef)) return false;
  // d is the number of states still open to code here.
  const uint32_t d = n - maskedCount;
  const uint32_t weightSum = loadLe16(cp + 2);
  SeeContext* see;
  uint32_t scale;
  if (n != 256) {
    const uint32_t shorter = loadLe32(cp + 8);
    if (!usable(shorter)) return false;
    const int shorterCount = loadLe16(ptr(shorter));
    // Column bits: 1 when the shorter context adds more new states than d, 2 when the average
    // weight is below 11, 4 when more are masked than open; highBitsSeen adds 0 or 8, so the
    // column stays below 16.
    see =
        &seeTable[seeRowOfCount[d - 1]]
                 [(static_cast<int>(d) < shorterCount - static_cast<int>(n) ? 1 : 0) +
                  2 * (weightSum < 11 * n ? 1 : 0) + 4 * (maskedCount > d ? 1 : 0) + highBitsSeen];
    // E.g. sum 80 with shift 3 gives an escape weight of 10 and leaves 70; a zero estimate is
    // raised to 1.
    const uint32_t r = see->sum >> see->shift;
    see->sum = static_cast<uint16_t>(see->sum - r);
    scale = r + (r == 0);
  } else {
    // A 256-state context uses the fallback with a fixed escape weight of 1.
    see = &seeFallback;
    scale = 1;
  }

  uint8_t* list[256];
  uint32_t k = 0, hi = 0;
  uint8_t* p = ptr(statesRef);
  for (uint32_t i = 0; i < n && k < d; ++i, p += 6) {
    if (maskStamp[p[0]] != maskEpoch) {
      hi += p[1];
      list[k++] = p;
    }
  }
  // Fewer open states than the counts promise means the stamps and the structure disagree.
  if (k != d) return false;
  scale += hi;
  if (!side.begin(scale)) return false;

  uint32_t run = 0;
  for (uint32_t j = 0; j < k; ++j) {
    p = list[j];
    run += p[1];
    if (side.pick(run, p[0])) {
      side.code(run - p[1], run, scale);
      // After countdown hits the sum doubles and the shift grows: e.g. at shift 3 the fourth hit
      // doubles it, sets countdown 3 << 3 = 24 and shift 4; at shift 7 this stops.
      if (see->shift < 7 && --see->countdown == 0) {
        see->sum = static_cast<uint16_t>(see->sum * 2);
        see->countdown = static_cast<uint8_t>(3 << see->shift++);
      }
      lastState = p;
      p[1] = static_cast<uint8_t>(p[1] + 4);
      storeLe16(cp + 2, weightSum + 4);
      if (p[1] > kMaxWeight) rescale(context);
      // Raising the epoch drops every stamp at once; when it wraps to 0, codeByte clears the
      // array.
      ++maskEpoch;
      runScore = runScoreStart;
      return true;
    }
  }
  side.code(hi, scale, scale);
  for (uint32_t j = 0; j < k; ++j) maskStamp[list[j][0]] = maskEpoch;
  // The coded escape weight flows back into the SEE sum, raising later estimates.
  see->sum = static_cast<uint16_t>(see->sum + scale);
  maskedCount = n;
  return true;
}

}  // namespace zuk
