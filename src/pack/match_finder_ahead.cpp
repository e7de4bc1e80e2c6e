/*
 * Runs one range of BinaryTreeFinder searches on a worker thread and hands the results to the
 * parse in order. start joins any earlier thread, records the range, sizes the blocks and launches
 * run. run fills each block of kBlock positions with packed matches and per-position offsets, then
 * raises published under the lock and notifies. matchesAt waits until published passes the asked
 * position, then unpacks that position's matches. join gives the tree back.
 */
#include "pack/match_finder_ahead.h"

#include <algorithm>
#include <cassert>

namespace zuk {

void MatchFinderAhead::start(BinaryTreeFinder& tree, const LzSpan& s, uint32_t from, uint32_t to,
                             uint32_t depth) {
  assert(from <= to);
  join();
  base = from;
  end = to;
  // Rounded up: 2500 positions need three blocks of 1024.
  const size_t count = (size_t(to - from) + kBlock - 1) / kBlock;
  if (blocks.size() < count) blocks.resize(count);
  published.store(0, std::memory_order_relaxed);
  thread = std::thread(&MatchFinderAhead::run, this, &tree, s, depth);
}

void MatchFinderAhead::run(BinaryTreeFinder* tree, LzSpan s, uint32_t depth) {
  LzMatch found[kEncMaxMatch * 2 + 8];
  const uint32_t total = end - base;
  for (uint32_t first = 0; first < total; first += kBlock) {
    Block& b = blocks[first / kBlock];
    b.matches.clear();
    b.start.clear();
    const uint32_t last = std::min(total, first + kBlock);
    for (uint32_t i = first; i < last; ++i) {
      const uint32_t p = base + i;
      b.start.push_back(static_cast<uint32_t>(b.matches.size()));
      // As the parse's own search: nothing at the last three positions of the data.
      const uint32_t avail = s.end - p;
      // The start entry is still pushed, so a position without a search reports zero matches.
      if (avail < 4) continue;
      const uint32_t n =
          tree->findAndInsert(s, p, std::min<uint32_t>(kEncMaxMatch, avail), depth, found);
      for (uint32_t j = 0; j < n; ++j) b.matches.push_back(found[j].packed());
    }
    // This closing offset gives the block's last position its end.
    b.start.push_back(static_cast<uint32_t>(b.matches.size()));
    {
      std::lock_guard<std::mutex> hold(lock);
      // Storing under the lock means a waiter cannot miss the notification between its check and
      // its sleep.
      published.store(last, std::memory_order_release);
    }
    advanced.notify_one();
  }
}

uint32_t MatchFinderAhead::matchesAt(uint32_t p, LzMatch* out) {
  assert(covers(p));  // else the wait below would never end
  const uint32_t i = p - base;
  if (published.load(std::memory_order_acquire) <= i) {
    std::unique_lock<std::mutex> hold(lock);
    advanced.wait(hold, [&] { return published.load(std::memory_order_acquire) > i; });
  }
  const Block& b = blocks[i / kBlock];
  const uint32_t at = i % kBlock;
  const uint32_t first = b.start[at], last = b.start[at + 1];
  for (uint32_t j = first; j < last; ++j) out[j - first] = LzMatch::unpack(b.matches[j]);
  return last - first;
}

void MatchFinderAhead::join() {
  if (thread.joinable()) thread.join();
}

}  // namespace zuk
