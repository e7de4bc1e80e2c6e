// Codes LZ operations as Huffman blocks of the LZ stream. A chunk of operations is split
// where separate codes pay for their tables; each block either runs on with the tables in
// force or announces a new table block. Mirrors the decoder's state that the symbols
// depend on: the last match length (symbol 258) and the low-distance repeat.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/lz_bit_writer.h"
#include "pack/lz_parser.h"

namespace zuk {

class LzBlockCoder {
 public:
  // A non-solid entry starts: no tables in force, previous lengths forgotten.
  void resetForEntry();
  // A solid entry starts: the tables of the last entry stay in force.
  void continueEntry() { entryStart = true; }
  // Codes ops[0..count) whose recent-distance state before the first op is recent.
  // splitDepth 0 codes the chunk as one block.
  void code(const LzOp* ops, size_t count, const LzRecentState& recent, uint32_t splitDepth,
            LzBitWriter& out);
  // Another coder's table block follows (a PPM block): symbol 256 and a set bit when the
  // decoder holds tables, then byte alignment; the tables are no longer in force, but their
  // lengths stay the base of the next table block, as they do in the decoder.
  void handOver(LzBitWriter& out);
  // Ends the entry: symbol 256 and the bits saying that the next entry keeps the tables.
  void endEntry(LzBitWriter& out);
  // The decoder-side state, kept before an entry that may yet be stored instead and put
  // back when it is: the decoder never sees a stored entry.
  void saveState() { saved = {current, tablesValid, entryStart, lastLowBits}; }
  void restoreState() {
    current = saved.current;
    tablesValid = saved.tablesValid;
    entryStart = saved.entryStart;
    lastLowBits = saved.lastLowBits;
  }
  // Filter definitions that OpFilter ops of the next code() refer to.
  const std::vector<LzFilterDefinition>* filterDefinitions = nullptr;

  // Frequencies of the last chunk, for the parser's prices.
  const LzSymbolStats& stats() const { return chunkStats; }

 private:
  struct OpSymbols {
    uint16_t main;
    uint8_t second;  // distance or repeat-length symbol, 0xFF when none
    uint8_t low;     // low 4 distance bits sent through the low-distance table, 0xFF when none
  };
  struct Codes {
    uint8_t lengths[kTableListSize];
    uint16_t codes[kTableListSize];
  };

  // A block's end and the counts of its symbols.
  struct Cut {
    size_t end;
    LzSymbolStats counts;
  };

  void symbolize(const LzOp* ops, size_t count, const LzRecentState& recent, LzSymbolStats& freq);
  void countRange(size_t lo, size_t hi, LzSymbolStats& freq) const;
  uint64_t estimateBits(const LzSymbolStats& counts) const;
  void split(size_t lo, size_t hi, const LzSymbolStats& counts, uint32_t depth,
             std::vector<Cut>& cuts) const;
  void planLowDistances(size_t a, size_t b, uint32_t lastLow, std::vector<uint8_t>& lowOut,
                        uint32_t* lowFreq);
  void emitBlock(const LzOp* ops, size_t lo, size_t hi, const LzSymbolStats& counts,
                 LzBitWriter& out);
  void announceTableBlock(LzBitWriter& out) const;
  void writeSymbols(const LzOp* ops, size_t lo, size_t hi, const std::vector<uint8_t>& lowOut,
                    LzBitWriter& out) const;
  void makeLengths(const LzSymbolStats& freq, uint8_t* lengths) const;
  static uint64_t dataBits(const LzSymbolStats& freq, const uint8_t* lengths);

  std::vector<OpSymbols> symbols;
  std::vector<uint8_t> lowPlan;
  std::vector<uint8_t> lowPlanOld;
  std::vector<uint32_t> longOps;  // the ops of the chunk that send low distance bits
  std::vector<uint32_t> runs;
  std::vector<Cut> blockCuts;
  LzSymbolStats chunkStats{};

  Codes current{};           // tables in force (valid when tablesValid)
  bool tablesValid = false;  // the decoder holds tables that can go on
  bool entryStart = true;    // nothing coded yet in this entry
  uint32_t lastLowBits = 0;

  struct Saved {
    Codes current;
    bool tablesValid;
    bool entryStart;
    uint32_t lastLowBits;
  } saved{};
};

}  // namespace zuk
