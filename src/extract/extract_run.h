// ExtractRun: one extraction run over the archives of ExtractOptions. Walks every block,
// selects entries by mask, makes folders and files, moves the data through the pipe (itself)
// and the decoder, checks CRCs, sets times and attributes, and applies the service blocks
// that follow an entry. Results go to the log hooks and the exit code.
#pragma once

#include "extract/data_pipe.h"
#include "extract/extract_options.h"
#include "extract/service_data_reader.h"
#include "unpack/lz_decoder.h"

namespace zuk {

class ExtractRun : public DataPipe {
 public:
  // Allocates the decoder and its window for the whole run.
  ExtractRun();
  // Frees the decoder and wipes the password.
  ~ExtractRun() override;

  // Runs every archive of options.archiveNames; Warning when nothing was extracted. Ok, or
  // the code of the fatal stop that ended the run early (the reporter has it too): the
  // front end then finishes the stopped run (ErrorReporter::finishStoppedRun).
  int RunExtraction(ExtractOptions& options);
  // One archive (arcName / arcNameW) with a fresh reader.
  void ExtractArchive();
  // Handles the block just read (headerSize 0: none could be read); false ends the run
  // over this archive.
  bool ExtractEntry(int32_t headerSize);
  // Steps a filter program may take in one run (fuzz targets lower it).
  void SetFilterStepBudget(int32_t steps) { decoder.setFilterStepBudget(steps); }

  char arcName[kNameCapacity + 1] = {};
  WideChar arcNameW[kNameCapacity] = {};
  char password[kPasswordCapacity] = {};
  uint32_t fileCount = 0;     // entries for which an output was made or attempted
  uint64_t byteCount = 0;     // unpacked bytes of the files among them
  uint32_t matchedCount = 0;  // selected entries seen in this archive
  bool allMatchesExact = true;
  bool lastEntryOk = false;     // service blocks that follow apply to the last entry
  bool stopAtNextFile = false;  // an authenticity block was met
  bool passwordCancelled = false;
  // An archive of the run ended inside a block (reported by the reader), or where another
  // block had to follow: the walk found the end of the file before an end block (not
  // reported: old archives have none; front ends that expect one say so).
  bool archiveCutShort = false;
  bool endBlockMissing = false;
  char destName[kNameCapacity] = {};
  WideChar destNameW[kNameCapacity] = {};

 private:
  LzDecoder decoder;
  ExtractOptions* options = nullptr;
  ServiceDataReader* reader = nullptr;  // the archive being walked

  bool HandleOtherBlock();
  bool ExtractFileEntry();
  // A folder from a POSIX system (unixEntry) gets the permissions of unixMode, the others
  // their attributes.
  bool MakeFolder(const FileEntryBlock& entry, bool unixEntry, uint32_t unixMode);
  bool OpenOutput(DiskFile& output, const FileEntryBlock& entry);
  // The data goes to output, or to memory (memorySize bytes at most) when memory is set.
  // The decoder's result; OutOfMemory is reported here (which stops the run).
  UnpackResult UnpackEntry(const FileEntryBlock& entry, DiskFile& output, bool test,
                           bool skipping, uint8_t* memory = nullptr, uint32_t memorySize = 0);
  // A symbolic link from a POSIX system: its data, the target, is decoded to memory and the
  // link made when the target stays inside the destination.
  void MakeLink(const FileEntryBlock& entry, const char* entryName);
  // A created output may not be reached through a link already in the destination.
  bool RefuseThroughLink(const char* entryName);
};

}  // namespace zuk
