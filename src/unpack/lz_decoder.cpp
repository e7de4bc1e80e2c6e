#include "unpack/lz_decoder.h"

#include <cstring>

#include "format/format_constants.h"
#include "platform/cpu_features.h"
#include "platform/portability.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

inline void copy16(uint8_t* d, const uint8_t* s) {
  uint8_t t[16];
  std::memcpy(t, s, 16);
  std::memcpy(d, t, 16);
}

template <size_t N>
inline void copyN(uint8_t* d, const uint8_t* s) {
  uint8_t t[N];
  std::memcpy(t, s, N);
  std::memcpy(d, t, N);
}

inline void copy8(uint8_t* d, const uint8_t* s) {
  uint64_t t;
  std::memcpy(&t, s, 8);
  std::memcpy(d, &t, 8);
}

// length <= 16 bytes from s to d, s + length <= d: two chunks of the largest size that fits,
// the second ending exactly at length (it may rewrite bytes of the first with their values).
ZUK_FORCE_INLINE void copyShort(uint8_t* d, const uint8_t* s, uint32_t length) {
  if (length >= 8) {
    copy8(d, s);
    copy8(d + length - 8, s + length - 8);
  } else if (length >= 4) {
    copyN<4>(d, s);
    copyN<4>(d + length - 4, s + length - 4);
  } else if (length >= 2) {
    copyN<2>(d, s);
    copyN<2>(d + length - 2, s + length - 2);
  } else if (length == 1) {
    d[0] = s[0];
  }
}

// Byte masks for the first n of 16 bytes (n = 0..16), as stored bytes so that a native load
// gives the right mask on any byte order.
struct HeadMasks {
  alignas(16) uint8_t bytes[17][16] = {};
  constexpr HeadMasks() {
    for (int n = 0; n <= 16; ++n)
      for (int i = 0; i < n; ++i) bytes[n][i] = 0xFF;
  }
};
constexpr HeadMasks kHeadMasks;

// length <= 16 bytes from s to d, s + 16 <= d, with 16 bytes from d inside the window: the
// bytes after length are read and written back unchanged, so no branch depends on length.
ZUK_FORCE_INLINE void copyUpTo16(uint8_t* d, const uint8_t* s, uint32_t length) {
  uint64_t s0, s1, d0, d1, m0, m1;
  std::memcpy(&s0, s, 8);
  std::memcpy(&s1, s + 8, 8);
  std::memcpy(&d0, d, 8);
  std::memcpy(&d1, d + 8, 8);
  std::memcpy(&m0, kHeadMasks.bytes[length], 8);
  std::memcpy(&m1, kHeadMasks.bytes[length] + 8, 8);
  d0 ^= (d0 ^ s0) & m0;
  d1 ^= (d1 ^ s1) & m1;
  std::memcpy(d, &d0, 8);
  std::memcpy(d + 8, &d1, 8);
}

// Copies length bytes from distance back, byte by byte in effect: a distance shorter than
// the length repeats the copied bytes. The caller moves its position on by length (masked).
// kRoomy: the caller knows that pos + kMaxMatchLength <= kWindowSize and length <=
// kMaxMatchLength, so neither the copy nor 16 bytes from pos pass the window's end.
template <bool kRoomy>
ZUK_FORCE_INLINE void copyInWindow(uint8_t* win, size_t pos, uint32_t length, uint32_t distance) {
  if (ZUK_LIKELY(distance <= pos && (kRoomy || pos + length <= kWindowSize))) {
    // Neither side wraps. Chunks read only bytes that are final: with distance >= the chunk
    // size every source byte lies before the chunk being written, and the last chunk,
    // moved back to end exactly at length, rewrites bytes with the values they already have.
    uint8_t* d = win + pos;
    const uint8_t* s = d - distance;
    if (distance >= 16) {
      // The usual case first: a short match from far enough back for 16-byte chunks.
      if (length <= 16) {
        if (kRoomy)
          copyUpTo16(d, s, length);
        else
          copyShort(d, s, length);
      } else {
        uint32_t i = 0;
        for (; i + 16 <= length; i += 16) copy16(d + i, s + i);
        if (i < length) copy16(d + length - 16, s + length - 16);
      }
    } else if (distance >= 8) {
      if (length >= 8) {
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8) copy8(d + i, s + i);
        if (i < length) copy8(d + length - 8, s + length - 8);
      } else {
        copyShort(d, s, length);
      }
    } else if (distance == 1 && length >= 8) {
      const uint64_t run = d[-1] * 0x0101010101010101ull;
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) std::memcpy(d + i, &run, 8);
      if (i < length) std::memcpy(d + length - 8, &run, 8);
    } else {
      for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
    }
    return;
  }
  for (uint32_t i = 0; i < length; ++i) {
    win[pos] = win[(pos - distance) & kWindowMask];
    pos = (pos + 1) & kWindowMask;
  }
}

// What the hot loop needs of a length code and of a distance code, each in one entry: the
// smallest value it stands for and the extra bits read after it (for distance codes with a
// low-distance code after them, without the low 4 bits that code sends).
struct LengthSlot {
  uint8_t base;  // kLengthBase + kMatchLengthMin
  uint8_t bits;
};
struct DistanceSlot {
  uint32_t base;  // kDistanceBase + 1
  uint32_t bits;
};
struct MatchSlots {
  LengthSlot length[kLengthCodes];
  DistanceSlot distance[kDistanceSymbols];
  constexpr MatchSlots() : length(), distance() {
    for (uint32_t k = 0; k < kLengthCodes; ++k)
      length[k] = {static_cast<uint8_t>(kLengthBase[k] + kMatchLengthMin), kLengthBits[k]};
    for (uint32_t d = 0; d < kDistanceSymbols; ++d)
      distance[d] = {kDistanceBase[d] + 1,
                     d < kFirstLowDistanceCode ? kDistanceBits[d] : kDistanceBits[d] - 4u};
  }
};
constexpr MatchSlots kMatchSlots;

// The length bonus of a match with a length code by its distance >> 13 (one table load
// instead of two comparisons): +1 from kLengthBonusDistance1 on, +1 more from
// kLengthBonusDistance2.
constexpr uint32_t kBonusShift = 13;
constexpr uint32_t kLongestDistance =
    kDistanceBase[kDistanceSymbols - 1] + 1 + (1u << kDistanceBits[kDistanceSymbols - 1]) - 1;
static_assert(kLengthBonusDistance1 == 1u << kBonusShift &&
                  kLengthBonusDistance2 % (1u << kBonusShift) == 0,
              "the bonus steps fall on multiples of the table's step");
struct LengthBonus {
  uint8_t bonus[(kLongestDistance >> kBonusShift) + 1];
  constexpr LengthBonus() : bonus() {
    for (uint32_t i = 0; i < sizeof bonus; ++i) {
      const uint32_t d = i << kBonusShift;
      bonus[i] = static_cast<uint8_t>((d >= kLengthBonusDistance1) + (d >= kLengthBonusDistance2));
    }
  }
};
constexpr LengthBonus kLengthBonus;
static_assert(kLengthBase[kLengthCodes - 1] + kMatchLengthMin <= 0xFF, "length bases fit a byte");

// The recent distances as the hot loop keeps them: a ring whose head moves back on a push, so
// a new distance costs one store instead of moving four.
struct RecentRing {
  uint32_t slot[kRecentDistances];
  uint32_t head = 0;  // slot of entry 0; entry i is in slot (head + i) & 3

  explicit RecentRing(const RecentDistances& r) {
    for (uint32_t i = 0; i < kRecentDistances; ++i) slot[i] = r[i];
  }
  void saveTo(RecentDistances& r) const {
    for (uint32_t i = 0; i < kRecentDistances; ++i) r.distance[i] = slot[(head + i) & 3];
  }
  ZUK_FORCE_INLINE uint32_t front() const { return slot[head]; }
  ZUK_FORCE_INLINE void push(uint32_t d) {
    head = (head - 1) & 3;
    slot[head] = d;
  }
  // As RecentDistances::moveToFront: entries 0..i-1 move down one place, entry i to the front.
  // Written with selects: which entry a recent match names is hard to predict.
  ZUK_FORCE_INLINE uint32_t moveToFront(uint32_t i) {
    const uint32_t e0 = slot[head], e1 = slot[(head + 1) & 3], e2 = slot[(head + 2) & 3],
                   e3 = slot[(head + 3) & 3];
    const uint32_t d = slot[(head + i) & 3];
    slot[(head + 3) & 3] = i >= 3 ? e2 : e3;
    slot[(head + 2) & 3] = i >= 2 ? e1 : e2;
    slot[(head + 1) & 3] = i >= 1 ? e0 : e1;
    slot[head] = d;
    return d;
  }
};

}  // namespace

LzDecoder::LzDecoder(UnpackIo& source) : io(source), window(nullptr), input(&source) {
  // Every page of the window is written in turn once the data passes 4 MiB: a fault per
  // small page is a good part of a fast extraction's time.
  window = static_cast<uint8_t*>(memAllocLarge(kWindowSize));
#if ZUK_X86_64_EXTENSIONS
  useBmi2 = cpuFeatures().bmi2;
#endif
  resetForNonSolid();
}

LzDecoder::~LzDecoder() { memFree(window); }

void LzDecoder::resetForNonSolid() {
  tablesValid = false;
  recentDistances = RecentDistances();
  lastLength = 0;
  std::memset(oldLengths, 0, sizeof oldLengths);
  unpackPos = 0;
  flushedPos = 0;
  windowFull = false;
  ppmEscape = kPpmInitialEscape;
  resetFilters();
}

UnpackResult LzDecoder::unpack(int version, bool solid) {
  if (!isDecodableVersion(version)) return UnpackResult::BadData;
  if (!window) return UnpackResult::OutOfMemory;
  if (!solid) resetForNonSolid();
  input.resetPosition();
  input.sourceFailed = false;
  outputFailed = false;
  filters.memoryFailed = false;
  ppm.memoryFailed = false;
  writtenSize = 0;
  if (input.refill() && ((solid && tablesValid) || readTableBlock())) runMainLoop();
  return result();
}

UnpackResult LzDecoder::result() const {
  if (input.sourceFailed || outputFailed) return UnpackResult::Stopped;
  if (filters.memoryFailed || ppm.memoryFailed) return UnpackResult::OutOfMemory;
  // Short of a size the header gave: the data ended early. A size not given is no size to
  // reach: such an entry ends where its data does.
  if (writtenSize < expectedSize && static_cast<uint64_t>(expectedSize) < kUnpSizeNotGiven)
    return UnpackResult::BadData;
  return UnpackResult::Done;
}

void LzDecoder::runMainLoop() {
  for (;;) {
    unpackPos &= kWindowMask;
    if (input.readPos > input.inputBorder && !input.refill()) break;
    if (windowFull ||
        (flushedPos != unpackPos && ((flushedPos - unpackPos) & kWindowMask) < kFlushMargin)) {
      flushWindow();
      if (writtenSize > expectedSize || outputFailed) return;
    }
    if (codingMode == CodingMode::Ppm) {
      if (!ppmStep()) break;
    } else if (!decodeLzRun()) {
      break;
    }
  }
  flushWindow();
}

bool LzDecoder::decodeLzRun() {
  // Free window space before the unwritten bytes; 0 means the window is full.
  const uint32_t room =
      flushedPos == unpackPos ? kWindowSize : ((flushedPos - unpackPos) & kWindowMask);
  // The usual case: room for a longest match, and no wrap at the window's end before the run
  // stops. Otherwise (near the end of the window, or a flush that a filter block held back)
  // the careful loop masks every position.
  const bool roomy = room >= kFlushMargin && unpackPos <= kWindowSize - kFlushMargin;
#if ZUK_X86_64_EXTENSIONS
  if (useBmi2) return roomy ? decodeLzSymbolsBmi2<true>(room) : decodeLzSymbolsBmi2<false>(room);
#endif
  return roomy ? decodeLzSymbols<true>(room) : decodeLzSymbols<false>(room);
}

template <bool kRoomy>
bool LzDecoder::decodeLzSymbols(uint32_t room) {
  return decodeLzLoop<kRoomy>(room);
}

#if ZUK_X86_64_EXTENSIONS
// The same loop inlined into a function compiled for BMI2: the loop's own code and every
// helper it inlines come out with shlx and shrx.
template <bool kRoomy>
ZUK_X86_TARGET("bmi2")
bool LzDecoder::decodeLzSymbolsBmi2(uint32_t room) {
  return decodeLzLoop<kRoomy>(room);
}
#endif

template <bool kRoomy>
ZUK_FORCE_INLINE bool LzDecoder::decodeLzLoop(uint32_t room) {
  // The hot loop keeps the bit window, the window position and the match state in locals:
  // stores into the window could alias the members and would force them back to memory on
  // every byte. Each symbol's fields are ensured as a group, so most of them cost a shift.
  BitWindow bits = input.window();
  // The main loop's refill check (readPos > inputBorder) in bits.
  const int32_t borderBits = input.inputBorder * 8 + 7;
  uint8_t* const win = window;
  const uint32_t start = unpackPos;
  // Window index of the next byte; as wide as a pointer, so that it indexes without a move.
  size_t up = start;
  // kRoomy: the run stops once up passes stop, which is no later than the main loop's flush
  // check (room - written < kFlushMargin) would stop it, nor later than kFlushMargin before
  // the window's end. Invariant: every symbol starts at up <= stop <= kWindowSize - 260 and
  // writes at most kMaxMatchLength (260) bytes, so up + length <= kWindowSize: the window
  // needs no masking. Stopping early costs a return only; the main loop acts on its own
  // checks. The careful loop keeps the room count exactly as the main loop sees it.
  static_assert(kFlushMargin >= kMaxMatchLength, "one symbol fits the flush margin");
  const uint32_t space = kWindowSize - start < room ? kWindowSize - start : room;
  const uint32_t stop = start + space - kFlushMargin;
  // Those two checks cost a counter per symbol: a symbol reads at most kMaxSymbolBits and
  // writes at most kMaxMatchLength bytes, so from a start where neither check acts, budget
  // symbols can follow before one could; only then are the checks made, with the same result.
  auto symbolBudget = [&](int32_t position, size_t at, uint32_t left) -> uint32_t {
    const uint32_t byBits =
        position <= borderBits ? static_cast<uint32_t>(borderBits - position) / kMaxSymbolBits : 0;
    uint32_t byWindow;
    if (kRoomy)
      byWindow = at <= stop ? static_cast<uint32_t>(stop - at) / kMaxMatchLength : 0;
    else
      byWindow = left >= kFlushMargin ? (left - kFlushMargin) / kMaxMatchLength : 0;
    return (byBits < byWindow ? byBits : byWindow) + 1;
  };
  uint32_t budget = symbolBudget(bits.position(), up, room);
  // The last match's distance is always recent distance 0: every match pushes its distance
  // or moves it to the front.
  RecentRing recent(recentDistances);
  uint32_t lastLen = lastLength, lowBits = lastLowBits;
  int32_t lowRepeat = lowBitsRepeat;
  auto saveState = [&] {
    input.advance(bits);
    recent.saveTo(recentDistances);
    lastLength = lastLen;
    lastLowBits = lowBits;
    lowBitsRepeat = lowRepeat;
  };

  for (;;) {
    // A main code; the paths that read more bits after it ensure them there.
    bits.ensure(kMaxCodeLength);
    const uint32_t e = mainTable.quickEntry(bits);
    uint32_t length, distance;
    if (ZUK_LIKELY(HuffmanTable::isQuickBelow(e, kSymbolEndOfBlock))) {
      // A literal with a short code: one comparison decides it.
      bits.skip(e & HuffmanTable::kQuickLengthMask);
      win[up] = static_cast<uint8_t>(e >> HuffmanTable::kQuickSymbolShift);
      length = 1;
    } else {
      const uint32_t s = mainTable.decodeEntry(bits, e);
      if (s < kSymbolEndOfBlock) {
        win[up] = static_cast<uint8_t>(s);
        length = 1;
      } else if (s >= kSymbolLengthFirst) {
        // Up to 5 length bits, a distance code, up to 14 bits after it (3 below the
        // low-distance codes) and a low code: more than a main code leaves nearly always.
        static_assert(5 + kMaxCodeLength + 14 + kMaxCodeLength <= BitWindow::kMaxEnsure,
                      "one reload holds a match's fields after its main code");
        bits.reload();
        const LengthSlot& ls = kMatchSlots.length[s - kSymbolLengthFirst];
        length = ls.base + bits.take(ls.bits);
        const uint32_t d = distanceTable.decode(bits);
        const DistanceSlot& ds = kMatchSlots.distance[d];
        distance = ds.base;
        if (d < kFirstLowDistanceCode) {
          distance += bits.take(ds.bits);
        } else {
          distance += bits.take(ds.bits) << 4;
          if (lowRepeat > 0) {
            --lowRepeat;
            distance += lowBits;
          } else {
            const uint32_t t = lowDistanceTable.decode(bits);
            if (t == kLowDistanceRepeatSymbol) {
              lowRepeat = kLowDistanceRepeatCount;
              distance += lowBits;
            } else {
              distance += t;
              lowBits = t;
            }
          }
        }
        // In bounds: the distance is at most its code's base + 1 plus its extra bits, all
        // ones at most (a low code or lowBits adds below 16), so at most kLongestDistance.
        length += kLengthBonus.bonus[distance >> kBonusShift];
        recent.push(distance);
        lastLen = length;
        copyInWindow<kRoomy>(win, up, length, distance);
      } else if (s >= kSymbolShortFirst) {
        const uint32_t i = s - kSymbolShortFirst;
        bits.ensure(6);
        distance = kShortBase[i] + 1 + bits.take(kShortBits[i]);
        length = kShortMatchLength;
        recent.push(distance);
        lastLen = length;
        copyInWindow<kRoomy>(win, up, length, distance);
      } else if (s >= kSymbolRecentFirst) {
        distance = recent.moveToFront(s - kSymbolRecentFirst);
        bits.ensure(kMaxCodeLength + 5);
        const uint32_t k = repeatLengthTable.decode(bits);
        length = kLengthBase[k] + kRecentLengthMin + bits.take(kLengthBits[k]);
        lastLen = length;
        copyInWindow<kRoomy>(win, up, length, distance);
      } else if (s == kSymbolRepeatLast) {
        length = lastLen;
        if (length != 0) copyInWindow<kRoomy>(win, up, length, recent.front());
      } else {
        // End of block or a filter definition: through the members.
        saveState();
        unpackPos = static_cast<uint32_t>(up);
        return lzStepSlow(s);
      }
    }
    if (kRoomy) {
      up += length;
    } else {
      up = (up + length) & kWindowMask;
      room -= length;
    }
    // The main loop's checks for the next symbol; when one would act, it acts there.
    if (ZUK_UNLIKELY(--budget == 0)) {
      if (bits.position() > borderBits) break;
      if (kRoomy ? up > stop : room < kFlushMargin) break;
      budget = symbolBudget(bits.position(), up, room);
    }
  }
  saveState();
  if (kRoomy) {
    room -= static_cast<uint32_t>(up) - start;
    up &= kWindowMask;
  }
  unpackPos = static_cast<uint32_t>(up);
  if (room == 0) windowFull = true;
  return true;
}

bool LzDecoder::lzStepSlow(uint32_t symbol) {
  if (symbol == kSymbolEndOfBlock) return readEndOfBlock();
  return readLzFilterDefinition();
}

void LzDecoder::copyMatch(uint32_t length, uint32_t distance) {
  const uint32_t pos = unpackPos & kWindowMask;
  copyInWindow<false>(window, pos, length, distance);
  unpackPos = (pos + length) & kWindowMask;
  if (length != 0 && unpackPos == flushedPos) windowFull = true;
}

void LzDecoder::flushWindow() {
  uint32_t border = flushedPos;
  uint32_t avail = windowFull ? kWindowSize : ((unpackPos - border) & kWindowMask);
  windowFull = false;
  if (!writeDueFilters(border, avail)) return;
  writeSpan(border, avail);
  flushedPos = unpackPos;
}

void LzDecoder::writeSpan(uint32_t start, uint32_t count) {
  if (count == 0) return;
  const uint32_t first = kWindowSize - start;
  if (count <= first) {
    writeLimited(window + start, count);
  } else {
    writeLimited(window + start, first);
    writeLimited(window, count - first);
  }
}

void LzDecoder::writeLimited(const uint8_t* data, uint32_t count) {
  if (writtenSize < expectedSize) {
    const int64_t room = expectedSize - writtenSize;
    const uint32_t n = room < count ? static_cast<uint32_t>(room) : count;
    if (!outputFailed && !io.writeUnpacked(data, static_cast<int32_t>(n))) outputFailed = true;
  }
  writtenSize += count;
}

}  // namespace zuk
