// Model updates after each byte: rescaling a context whose weights grew too large, adding
// the byte to the contexts that escaped, and building the successor contexts.
#include "unpack/ppm_model.h"

namespace zuk {

// Moves the coded state to the front, halves every weight, re-sorts them descending, drops
// trailing zero weights, and recomputes the weight sum from the halved weights plus half the
// escape part.
void PpmModel::rescale(uint32_t context) {
  uint8_t* cp = ptr(context);
  const uint32_t oldCount = loadLe16(cp);
  const uint32_t statesRef = loadLe32(cp + 4);
  uint8_t* stats = ptr(statesRef);

  // The state just coded goes to the front.
  if (lastState != stats) {
    uint8_t t[6];
    std::memcpy(t, lastState, 6);
    // The states in front of lastState move up one place to make room at the front.
    std::memmove(stats + 6, stats, static_cast<size_t>(lastState - stats));
    std::memcpy(stats, t, 6);
  }
  stats[1] = static_cast<uint8_t>(stats[1] + 4);
  uint32_t sum = loadLe16(cp + 2) + 4u;
  // After each state's old weight is taken off, esc holds the sum's escape part.
  int32_t esc = static_cast<int32_t>(sum & 0xFFFF) - stats[1];
  const uint32_t adder = orderDrop != 0 ? 1 : 0;
  // With adder 1 halving rounds up: 125 becomes 63, or 62 when orderDrop is 0.
  stats[1] = static_cast<uint8_t>((stats[1] + adder) >> 1);
  sum = stats[1];
  uint8_t* p = stats;
  for (uint32_t i = 1; i < oldCount; ++i) {
    p += 6;
    esc -= p[1];
    p[1] = static_cast<uint8_t>((p[1] + adder) >> 1);
    sum += p[1];
    // Insertion sort: a halved state that outweighs the one before moves back until the order is
    // descending.
    if (p[1] > p[-5]) {
      uint8_t t[6];
      std::memcpy(t, p, 6);
      uint8_t* q = p;
      do {
        std::memcpy(q, q - 6, 6);
        q -= 6;
      } while (q != stats && t[1] > q[-5]);
      std::memcpy(q, t, 6);
    }
  }

  uint32_t newCount = oldCount;
  // Sorting leaves zero weights at the end; counting them keeps at least the first state.
  if (p[1] == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      p -= 6;
    } while (zeros < oldCount - 1 && p[1] == 0);
    // Each dropped state adds 1 to the escape part.
    esc += static_cast<int32_t>(zeros);
    newCount = oldCount - zeros;
    storeLe16(cp, newCount);
    // With one state left the context becomes a one-byte context: the state is written inline and
    // its weight halved (rounding up) while esc halves, e.g. weight 40, esc 6 → 20, 3 → 10, 1.
    if (newCount == 1) {
      uint8_t t[6];
      std::memcpy(t, stats, 6);
      do {
        t[1] = static_cast<uint8_t>(t[1] - (t[1] >> 1));
        esc >>= 1;
      } while (esc > 1);
      arena.freeUnits(statesRef, arena.classOfUnits((oldCount + 1) >> 1));
      std::memcpy(cp + 2, t, 6);
      lastState = cp + 2;
      return;
    }
  }
  // Half the escape part, rounded up, stays in the sum: 7 becomes 4.
  esc -= esc >> 1;
  storeLe16(cp + 2, sum + static_cast<uint32_t>(esc));
  // Blocks hold two states per unit, so 5 states need 3 units and 3 need 2; the block shrinks only
  // when that number changes.
  const uint32_t n0 = (oldCount + 1) >> 1, n1 = (newCount + 1) >> 1;
  if (n0 != n1) storeLe32(cp + 4, arena.shrinkUnits(statesRef, n0, n1));
  lastState = ptr(loadLe32(cp + 4));
}

// After a found byte: raises its weight in the shorter context, then either builds successors (no
// escape) or appends the byte to each context that escaped, pointing them at the text or at the
// new context.
void PpmModel::updateModel() {
  const uint8_t fsByte = lastState[0];
  const uint32_t fsWeight = lastState[1];
  uint32_t fsChild = loadLe32(lastState + 2);
  uint8_t* p = nullptr;
  uint8_t* mcp = ptr(currentContext);

  const uint32_t shorter = loadLe32(mcp + 8);
  // Only states still lighter than 31 in a context with a shorter one lift the shorter context's
  // weight.
  if (fsWeight < kMaxWeight / 4 && shorter != 0) {
    uint8_t* pc = ptr(shorter);
    const uint32_t n = loadLe16(pc);
    if (n != 1) {
      p = ptr(loadLe32(pc + 4));
      if (p[0] != fsByte) {
        uint32_t i = 1;
        do {
          p += 6;
        } while (++i <= n && p[0] != fsByte);
        // A byte missing from the shorter context means the structure cannot be continued, so the
        // model restarts.
        if (i > n) return restartAfterExhaustion();
        if (p[1] >= p[-5]) {
          swapStates(p, p - 6);
          p -= 6;
        }
      }
      // Adds 2 while the weight is below 115, keeping the sum in step.
      if (p[1] < kMaxWeight - 9) {
        p[1] = static_cast<uint8_t>(p[1] + 2);
        storeLe16(pc + 2, loadLe16(pc + 2) + 2u);
      }
    } else {
      p = pc + 2;
      if (p[1] < 32) ++p[1];
    }
  }

  // No context escaped, so the found state gets a real successor chain.
  if (orderDrop == 0) {
    const uint32_t next = createSuccessors(true, p);
    storeLe32(lastState + 2, next);
    currentContext = longestContext = next;
    if (next == 0) restartAfterExhaustion();
    return;
  }

  // The byte goes into the text area; a successor at or below textPos is read as a text position,
  // not a context, and text must stay below the units.
  ptr(0)[arena.textPos++] = fsByte;
  uint32_t successor = arena.textPos;
  if (arena.textPos >= arena.unitsStart) return restartAfterExhaustion();

  if (fsChild != 0) {
    // A successor that is still a text position is replaced by real contexts built now.
    if (fsChild <= arena.textPos) {
      fsChild = createSuccessors(false, p);
      if (fsChild == 0) return restartAfterExhaustion();
    }
    if (--orderDrop == 0) {
      successor = fsChild;
      // When contexts escaped, the byte just written is taken back out of the text.
      if (longestContext != currentContext) --arena.textPos;
    }
  } else {
    storeLe32(lastState + 2, successor);
    fsChild = currentContext;
  }

  const uint32_t ns = loadLe16(mcp);
  // A one-byte context has no weight sum: its inline state's first two bytes stand in,
  // read little-endian as the format has always done.
  const uint32_t mcSum = static_cast<uint32_t>(mcp[2]) | static_cast<uint32_t>(mcp[3]) << 8;
  // s0 is the weight in the current context above one per state, not counting the found state's
  // extra weight.
  const uint32_t s0 = mcSum - ns - (fsWeight - 1);

  // The contexts from longestContext down to, but not including, currentContext escaped and each
  // receives the byte.
  for (uint32_t c = longestContext; c != currentContext; c = loadLe32(ptr(c) + 8)) {
    if (!usable(c)) return restartAfterExhaustion();
    uint8_t* pc = ptr(c);
    const uint32_t n1 = loadLe16(pc);
    uint32_t sum;
    if (n1 != 1) {
      // An even count means the block's last unit is full, so it grows by one unit.
      if ((n1 & 1) == 0) {
        const uint32_t grown = arena.expandUnits(loadLe32(pc + 4), n1 >> 1);
        if (!grown) return restartAfterExhaustion();
        storeLe32(pc + 4, grown);
      }
      sum = loadLe16(pc + 2);
      // +1 when the new state is under half the current count, +2 more when under a quarter and
      // the average weight is at most 8.
      sum += (2 * n1 < ns ? 1 : 0) + 2 * ((4 * n1 <= ns ? 1 : 0) & (sum <= 8 * n1 ? 1 : 0));
    } else {
      const uint32_t block = arena.allocUnits(0);
      if (!block) return restartAfterExhaustion();
      uint8_t* s = ptr(block);
      std::memcpy(s, pc + 2, 6);
      storeLe32(pc + 4, block);
      // A one-byte context becomes a two-state list: its inline state moves to a new unit with
      // weight doubled, or 120 from 30 up.
      s[1] = s[1] < kMaxWeight / 4 - 1 ? static_cast<uint8_t>(s[1] * 2) : kMaxWeight - 4;
      sum = s[1] + escapeBase + (ns > 3 ? 1 : 0);
    }
    sum &= 0xFFFF;
    // E.g. fsWeight 4, sum 10, s0 20: cf = 128, sf = 30; 128 < 180, so cf = 1 + 1 + 1 = 3 and sum
    // grows by 3.
    uint32_t cf = 2 * fsWeight * (sum + 6);
    const uint32_t sf = s0 + sum;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      sum += 3;
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      sum += cf;
    }
    storeLe16(pc + 2, sum);
    // The new state goes after the last existing one.
    uint8_t* s = ptr(loadLe32(pc + 4)) + 6 * n1;
    s[0] = fsByte;
    s[1] = static_cast<uint8_t>(cf);
    storeLe32(s + 2, successor);
    storeLe16(pc, n1 + 1);
  }
  currentContext = longestContext = fsChild;
}

// Climbs shorter contexts collecting states for the byte whose successor is still the text
// position up, until one leads elsewhere, then chains new one-byte contexts for the next text byte
// from that one outward; returns the longest new context, or 0 on failure.
uint32_t PpmModel::createSuccessors(bool skip, uint8_t* p1) {
  uint32_t pc = currentContext;
  const uint32_t up = loadLe32(lastState + 2);
  const uint8_t symbol = lastState[0];
  uint8_t* list[kMaxOrder];
  uint32_t count = 0;
  uint8_t* p = nullptr;

  if (!skip) {
    list[count++] = lastState;
    // When skip is false the current state gets a successor too; at the root nothing further is
    // searched.
    if (loadLe32(ptr(pc) + 8) == 0) goto built;
  }
  // p1 is the state updateModel already found in the shorter context, so that search is not
  // repeated.
  if (p1) {
    p = p1;
    pc = loadLe32(ptr(pc) + 8);
    goto test;
  }
  do {
    pc = loadLe32(ptr(pc) + 8);
    if (!usable(pc)) return 0;
    {
      uint8_t* cp = ptr(pc);
      const uint32_t n = loadLe16(cp);
      if (n != 1) {
        if (!usable(loadLe32(cp + 4))) return 0;
        p = ptr(loadLe32(cp + 4));
        uint32_t i = 0;
        while (p[0] != symbol) {
          if (++i >= n) return 0;
          p += 6;
        }
      } else {
        p = cp + 2;
      }
    }
  test:
    if (loadLe32(p + 2) != up) {
      pc = loadLe32(p + 2);
      break;
    }
    // A chain of more than kMaxOrder states cannot be held and fails.
    if (count == kMaxOrder) return 0;
    list[count++] = p;
  } while (loadLe32(ptr(pc) + 8) != 0);

built:
  // Nothing to build: the found successor is returned as it is.
  if (count == 0) return pc;
  // pc may be a text position here (the format reads it as a context all the same); only
  // references outside the memory are refused.
  if (pc == 0 || pc > arena.heapEnd || up == 0 || up >= arena.unitsStart) return 0;
  uint8_t upState[6];
  // The new contexts predict the byte that followed in the text, with the next text position as
  // successor.
  upState[0] = ptr(0)[up];
  storeLe32(upState + 2, up + 1);
  {
    uint8_t* cp = ptr(pc);
    const uint32_t n = loadLe16(cp);
    if (n != 1) {
      if (pc <= arena.textPos || !usable(loadLe32(cp + 4))) return 0;
      uint8_t* s = ptr(loadLe32(cp + 4));
      uint32_t i = 0;
      while (s[0] != upState[0]) {
        if (++i >= n) return 0;
        s += 6;
      }
      const uint32_t cf = s[1] - 1u;
      const uint32_t s0 = loadLe16(cp + 2) - n - cf;
      uint32_t weight;
      // E.g. cf 3, s0 10: 6 ≤ 10, weight 1 + 1 = 2; cf 10, s0 4: weight 1 + 31 / 8 = 4.
      if (2 * cf <= s0)
        weight = 1 + (5 * cf > s0 ? 1 : 0);
      else if (s0 == 0)
        return 0;
      else
        weight = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
      upState[1] = static_cast<uint8_t>(weight);
    } else {
      // Byte 3 of a one-byte context is its inline state's weight.
      upState[1] = cp[3];
    }
  }
  do {
    const uint32_t c = arena.allocContext();
    if (!c) return 0;
    uint8_t* cp = ptr(c);
    storeLe16(cp, 1);
    std::memcpy(cp + 2, upState, 6);
    storeLe32(cp + 8, pc);
    // Built shortest first: each new context links to the previous as shorter, and the collected
    // state points at it.
    storeLe32(list[--count] + 2, c);
    pc = c;
  } while (count != 0);
  return pc;
}

}  // namespace zuk
