// Turns input bytes into LZ operations: literals, matches at new distances and matches at
// one of the four recent distances, tracking the recent distances exactly as the decoder
// will. Levels 1-3 parse lazily over a few candidates per hash and search data without
// matches ever more sparsely, level 4 lazily over hash buckets; the top level runs a
// cost-based parse over a binary-tree match finder, priced with the previous block's codes
// and, where the data's statistics moved, again with the codes of its own first parse.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/lz_match_finder.h"
#include "pack/match_finder_ahead.h"
#include "unpack/recent_distances.h"

namespace zuk {

enum LzOpKind : uint8_t { OpLiteral = 0, OpMatch = 1, OpRecent = 2, OpFilter = 3 };

// A filter definition sent as main symbol 257 (an OpFilter's dist is its index in the list
// the block coder is given): flags without the length bits, and the body.
struct LzFilterDefinition {
  uint8_t flags;
  std::vector<uint8_t> body;
};

struct LzOp {
  uint32_t dist;  // OpMatch: the distance
  uint16_t len;   // OpMatch, OpRecent: the length
  uint8_t kind;
  uint8_t aux;  // OpLiteral: the byte; OpRecent: which recent distance
};

// The decoder's recent distances and last match length.
struct LzRecentState {
  RecentDistances dist;
  uint32_t lastLength = 0;

  void apply(const LzOp& op) {
    if (op.kind == OpMatch) {
      dist.push(op.dist);
    } else if (op.kind == OpRecent) {
      dist.moveToFront(op.aux);
    } else {
      return;
    }
    lastLength = op.len;
  }
};

struct LzLevelParams {
  uint32_t hashBits;
  uint32_t depth;  // candidates searched per position (level 4: bucket size); fast
                   // levels: recent distances checked
  uint32_t nice;   // a match this long is taken at once
  uint32_t lazy;   // positions looked ahead for a better match
  bool optimal;    // cost-based parse over a binary tree
  // The fastest levels: `ways` candidates per hash of shortBytes (4 or 5) bytes in a table of
  // 2^hashBits buckets, one per hash of eight bytes in 2^longBits entries (when not 0), greedy
  // or lazy (lazy > 0); after every 2^skipShift bytes without a match the search steps one
  // byte further.
  bool fast;
  uint32_t shortBytes;
  uint32_t ways;
  uint32_t longBits;
  uint32_t skipShift;
  // Fast levels: inside a match, a position every insertStep bytes is recorded (and the
  // last two): each costs two table writes, which most often miss the cache.
  uint32_t insertStep = 1;
};

const LzLevelParams& lzLevelParams(int level);

// Symbol frequencies of a coded block, the prices of the next cost-based parse.
struct LzSymbolStats {
  uint32_t main[kMainSymbols];
  uint32_t distance[kDistanceSymbols];
  uint32_t lowDistance[kLowDistanceSymbols];
  uint32_t repeatLength[kRepeatLengthSymbols];
};

class LzParser {
 public:
  void init(const LzLevelParams& params);
  // Parses from pos until pos reaches target (it may pass it by the end of a match).
  void parse(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
             std::vector<LzOp>& ops);
  void setStats(const LzSymbolStats& stats);
  // The prices before any block: an entry that continues nothing is parsed the same way
  // whatever came before it (and whichever encoder packs it).
  void resetPrices();
  // Records positions from..to-1 as match sources without parsing them: bytes that reached
  // the decoder's window through another coder.
  void insertOnly(const LzSpan& s, uint32_t from, uint32_t to);
  // The top level: match finding on a thread of its own, ahead of the parse (the same ops).
  void setFinderThread(bool on) { finderThread = on; }
  // Moves every position the parser and its finder hold down by delta, between parse
  // calls (lz_match_finder.h says why and what stays the same).
  void rebase(uint32_t delta);

 private:
  void parseFast(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                 std::vector<LzOp>& ops);
  void parseLazy(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                 std::vector<LzOp>& ops);
  void parseOptimal(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                    std::vector<LzOp>& ops);
  void parseOptimalPass(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                        std::vector<LzOp>& ops);
  uint32_t findMatches(const LzSpan& s, uint32_t p, LzMatch* out);
  void skipPositions(const LzSpan& s, uint32_t from, uint32_t to);
  uint32_t distancePrice(uint32_t dist) const;
  void buildPriceTables();
  uint64_t pricedBits(const LzSymbolStats& st) const;

  LzLevelParams params{};
  HashBucketFinder buckets;
  FastHashFinder fast;
  BinaryTreeFinder tree;
  bool finderThread = false;
  MatchFinderAhead finderAhead;  // within a parse call; the tree is its thread's until joined

  // Prices in bits, from the last block's statistics.
  uint8_t mainPrice[kMainSymbols];
  uint8_t distPrice[kDistanceSymbols];
  uint8_t lowPrice[kLowDistanceSymbols];
  uint8_t repLenPrice[kRepeatLengthSymbols];
  // The same by length: a match with a length code by its distance's length bonus, a
  // length-2 match by its distance, a match at a recent distance.
  uint32_t lenPrice[3][kEncMaxMatch + 1];
  uint32_t shortPrice[257];
  uint32_t repLenPriceOf[kEncMaxMatch + 1];

  struct Node {
    uint32_t price;
    uint32_t from;
    uint32_t dist;  // match distance, or the recent index
    uint16_t len;   // 1 for a literal
    uint8_t kind;
    LzRecentState recent;
  };
  std::vector<Node> nodes;
  std::vector<LzMatch> cached;  // matches found for cachedPos but not yet used
  uint32_t cachedPos = 0;
  bool haveCached = false;
  std::vector<LzOp> pathScratch;

  // Two passes per stretch: the first records the matches of positions recordBase up to
  // recordEnd, the second replays them.
  enum class MatchSource { Finder, Record, Replay };
  MatchSource source = MatchSource::Finder;
  uint32_t recordBase = 0;
  uint32_t recordEnd = 0;
  std::vector<uint32_t> recorded;       // LzMatch::packed()
  std::vector<uint32_t> recordedStart;  // per position from recordBase: its first match
};

}  // namespace zuk
