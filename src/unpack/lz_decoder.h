// LzDecoder turns the packed data of one entry (unpack versions 29 and 36) into its bytes
// through a 4 MiB cyclic window. One decoder serves a whole run, so solid entries continue
// from the previous entry's window and tables.
//
// Pieces: lz_decoder.cpp (entry start, main loop, hot LZ loop, window output),
// lz_tables_block.cpp (table blocks and end-of-block codes), lz_ppm_blocks.cpp (PPM blocks)
// and lz_filter_stream.cpp (filter definitions and the pending-filter walk of the flush, over
// filter_scheduler.h).
#pragma once

#include "platform/grow_buffer.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_scheduler.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_tables.h"
#include "unpack/ppm_input.h"
#include "unpack/ppm_model.h"
#include "unpack/recent_distances.h"
#include "unpack/unpack_io.h"

namespace zuk {

class LzDecoder {
 public:
  // Allocates the window (unpack answers OutOfMemory when it could not) and resets as for a
  // non-solid entry. The window is not cleared.
  explicit LzDecoder(UnpackIo& io);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Unpacked size of the current entry; set by the caller before every unpack.
  int64_t expectedSize = 0;

  // Decodes one entry; solid continues the previous one. Only versions 29 and 36 are
  // decoded; others return BadData at once, write nothing and leave the state alone.
  // BadData also when the data ended before expectedSize bytes came out (unless that is
  // kUnpSizeNotGiven) or broke the format; the CRC on the output side judges the rest.
  UnpackResult unpack(int version, bool solid);

  // Bytes handed to the output for the current entry (cut ones included).
  int64_t writtenSize = 0;

  // Steps a filter program may take in one run (fuzz targets lower it).
  void setFilterStepBudget(int32_t steps) { filters.machine.stepBudget = steps; }

  enum class CodingMode { Lz, Ppm };

 private:
  // Free window space below which the main loop writes the window out: more than one LZ
  // symbol can produce.
  static constexpr uint32_t kFlushMargin = 260;
  // Most bits one LZ symbol reads: a main code, 5 length bits, a distance code, 14 bits after
  // it and a low-distance code.
  static constexpr uint32_t kMaxSymbolBits = 3 * kMaxCodeLength + 5 + 14;

  void resetForNonSolid();
  void runMainLoop();
  // Decodes LZ symbols while none of the main loop's checks would act; returns false when
  // decoding must stop, true to go back to the main loop.
  bool decodeLzRun();
  // The loop of decodeLzRun; kRoomy when the window has room for the whole run (below).
  // decodeLzSymbols compiles it for any processor, decodeLzSymbolsBmi2 with BMI2 shifts
  // (taken when the processor has them: the bit window shifts by a register several times
  // per symbol).
  template <bool kRoomy>
  bool decodeLzSymbols(uint32_t room);
#if ZUK_X86_64_EXTENSIONS
  template <bool kRoomy>
  ZUK_X86_TARGET("bmi2")
  bool decodeLzSymbolsBmi2(uint32_t room);
#endif
  template <bool kRoomy>
  bool decodeLzLoop(uint32_t room);
  bool lzStepSlow(uint32_t symbol);
  void copyMatch(uint32_t length, uint32_t distance);

  // lz_tables_block.cpp
  bool readTableBlock();
  bool readEndOfBlock();

  // lz_ppm_blocks.cpp: PPM blocks. startPpmBlock reads a PPM block header (input aligned,
  // the announcing bit unread); ppmStep decodes one PPM symbol and returns false to stop.
  bool startPpmBlock();
  bool ppmStep();
  // A PPM match may be longer than the free window space: copied in pieces with flushes.
  bool copyPpmMatch(uint32_t length, uint32_t distance);

  // lz_filter_stream.cpp: filter definitions after main symbol 257 (false stops the entry),
  // the reset at non-solid entries, and the pending-filter walk of flushWindow. The walk
  // writes everything before and inside due filter blocks, moving border and avail along;
  // it returns false when an incomplete block stops the flush (it has then set flushedPos).
  bool readLzFilterDefinition();
  // After PPM escape code 3.
  bool readPpmFilterDefinition();
  void resetFilters();
  bool writeDueFilters(uint32_t& border, uint32_t& avail);

  // How the entry ended, from what the input, the output and the memory said.
  UnpackResult result() const;

  void flushWindow();
  // count bytes of the window from start, wrapping at the window end, cut at expectedSize.
  void writeSpan(uint32_t start, uint32_t count);
  void writeLimited(const uint8_t* data, uint32_t count);

  UnpackIo& io;
  uint8_t* window;
  // The output refused bytes (writeUnpacked false): nothing more is decoded for the entry.
  bool outputFailed = false;
  BitReader input;

  uint32_t unpackPos = 0;
  uint32_t flushedPos = 0;
  // A match filled the window up to flushedPos: everything in it is unwritten, which
  // flushedPos == unpackPos alone would read as nothing.
  bool windowFull = false;
  RecentDistances recentDistances;
  uint32_t lastLength = 0;
  uint32_t lastLowBits = 0;
  int32_t lowBitsRepeat = 0;

  HuffmanTable mainTable;
  HuffmanTable distanceTable;
  HuffmanTable lowDistanceTable;
  HuffmanTable repeatLengthTable;
  HuffmanTable lengthCodeTable;
  uint8_t oldLengths[kTableListSize] = {};
  bool tablesValid = false;
  bool useBmi2 = false;
  CodingMode codingMode = CodingMode::Lz;
  uint8_t ppmEscape = kPpmInitialEscape;
  PpmModel ppm;
  PpmBitReaderSource ppmInput{input};
  FilterScheduler filters;
  GrowBuffer<uint8_t> filterBody;
};

}  // namespace zuk
