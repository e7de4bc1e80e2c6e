// The top level's match finding on a thread of its own, ahead of the parse that reads it.
//
// Why the ops stay the same: the parse visits every position once, in order, and either
// searches it (BinaryTreeFinder::findAndInsert) or only records it (skip); both re-link the
// tree in the same way, so the tree after a position, and the matches a search there
// reports, depend on the data and the span's end alone. The thread searches every position of a
// range the parse is sure to pass in the same call (the same span, so the same longest match at
// every position), and the parse takes a position's matches from it instead of from the tree.
#pragma once

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/lz_match_finder.h"

namespace zuk {

class MatchFinderAhead {
 public:
  MatchFinderAhead() = default;
  ~MatchFinderAhead() { join(); }
  MatchFinderAhead(const MatchFinderAhead&) = delete;
  MatchFinderAhead& operator=(const MatchFinderAhead&) = delete;

  // Searches positions from..to-1 of s on the thread. Until join(), tree belongs to it.
  void start(BinaryTreeFinder& tree, const LzSpan& s, uint32_t from, uint32_t to, uint32_t depth);
  // Whether p lies in the range of the last start() (searched or being searched).
  bool covers(uint32_t p) const { return p - base < end - base; }
  // The matches at p (covered), as findAndInsert reports them; waits for the thread to get
  // there.
  uint32_t matchesAt(uint32_t p, LzMatch* out);
  // Waits for the thread to finish the range; the tree is the caller's again. The range's
  // matches stay readable until clear().
  void join();
  // Forgets the range (the thread has been joined).
  void clear() {
    assert(!thread.joinable());
    base = end = 0;
  }

 private:
  // Positions per published block: the parse waits for at most one block's search.
  static constexpr uint32_t kBlock = 1024;
  struct Block {
    std::vector<uint32_t> matches;  // LzMatch::packed()
    std::vector<uint32_t> start;    // per position of the block, its first match; one more
  };

  void run(BinaryTreeFinder* tree, LzSpan s, uint32_t depth);

  uint32_t base = 0;  // the range: base..end-1
  uint32_t end = 0;
  std::vector<Block> blocks;
  // Positions from base whose matches are complete; the thread raises it a block at a
  // time (release), the parse reads it (acquire) and sleeps on `advanced` when it is behind.
  std::atomic<uint32_t> published{0};
  std::mutex lock;
  std::condition_variable advanced;
  std::thread thread;
};

}  // namespace zuk
