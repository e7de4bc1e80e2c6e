// The C API of include/zuk.h: archives made by zuk_create come back through every way out
// (buffer, callback, folder, test) from a file and from memory; a wrong or missing password,
// damaged and cut archives and wrong calls give their results and messages, and no call
// leaves its hooks installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine_hooks.h"
#include "platform/system.h"
#include "support/temp_dir.h"
#include "zuk.h"

namespace zuk {
namespace {

using test::TempDir;

// The zuk C API is given the std::filesystem form of a path inside the test folder, not the
// engine's backslash form that enginePath gives.
std::string pathIn(const TempDir& dir, const std::string& relative) {
  return dir.nativePath(relative).string();
}

// Reads the file in binary mode so the archive image can be passed byte for byte to
// zuk_open_memory, cut short, or searched for plain text.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Turns expected text into bytes so it compares with EXPECT_EQ against extracted buffers, streamed
// chunks and TempDir::readFile results.
std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The inputs: a text that compresses, an empty file and a file in a subfolder.
struct Sources {
  // The expected contents are kept so each way out can be checked against them. empty stays the
  // default empty string.
  std::string story, empty, nested;
};

Sources makeSources(const TempDir& dir) {
  Sources s;
  for (int i = 0; i < 300; ++i)
    s.story += "line " + std::to_string(i * 7919 % 1000) + " of the story\n";
  s.nested = "nested file\n";
  dir.writeFile("in/story.txt", s.story);
  dir.writeFile("in/empty.txt", std::string());
  dir.writeFile("in/sub/nested.txt", s.nested);
  return s;
}

// Packs the whole "in" folder. It uses EXPECT_EQ rather than ASSERT_EQ and returns the result, so
// each caller can stop its own test with ASSERT_EQ. zuk_create's message is printed only when the
// result is not ZUK_OK.
zuk_result create(const TempDir& dir, const std::string& archive, int level, bool solid,
                  const char* password, bool encryptHeaders = false) {
  zuk_create_options options;
  zuk_create_options_init(&options);
  options.level = level;
  options.solid = solid;
  options.password = password;
  options.encrypt_headers = encryptHeaders;
  const std::string input = pathIn(dir, "in");
  const char* inputs[] = {input.c_str()};
  char message[512];
  const zuk_result result =
      zuk_create(pathIn(dir, archive).c_str(), inputs, 1, &options, message, sizeof message);
  EXPECT_EQ(result, ZUK_OK) << message;
  return result;
}

// Write callback: appends each chunk to the vector passed as context. Returning 0 lets the
// extraction go on, whereas stopAtOnce's 1 cancels it.
int collect(void* context, const void* data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<const uint8_t*>(data),
              static_cast<const uint8_t*>(data) + size);
  return 0;
}

// Returns 1 on the first chunk, so zuk_extract_to_callback is expected to give ZUK_CANCELLED.
int stopAtOnce(void*, const void*, size_t) { return 1; }

// One archive setup for the parameterised round trip. what becomes the test's name suffix through
// the generator at the end of INSTANTIATE_TEST_SUITE_P.
struct Way {
  const char* what;
  int level;
  bool solid;
  const char* password;
  bool encryptHeaders;
};

class ApiRoundTrip : public ::testing::TestWithParam<Way> {};

// Each Way is opened twice, once from the file and once from its bytes in memory. Every file is
// then read back through buffer and callback, and the whole archive through zuk_test,
// zuk_extract_all and zuk_extract_entry.
TEST_P(ApiRoundTrip, EveryWayOutGivesTheInputsBack) {
  const Way way = GetParam();
  TempDir dir;
  const Sources sources = makeSources(dir);
  ASSERT_EQ(create(dir, "a.zuk", way.level, way.solid, way.password, way.encryptHeaders), ZUK_OK);
  // The archive's bytes, used for the zuk_open_memory pass.
  const std::vector<uint8_t> image = readAll(pathIn(dir, "a.zuk"));

  for (bool fromMemory : {false, true}) {
    SCOPED_TRACE(fromMemory ? "memory" : "file");
    // The address of the hooks in use before the open. Comparing it afterwards shows the call put
    // back whatever it installed.
    EngineHooks* before = &engineHooks();
    zuk_archive* archive = nullptr;
    const zuk_result opened =
        fromMemory ? zuk_open_memory(image.data(), image.size(), way.password, &archive)
                   : zuk_open_file(pathIn(dir, "a.zuk").c_str(), way.password, &archive);
    ASSERT_EQ(opened, ZUK_OK) << zuk_last_error(archive);
    EXPECT_EQ(&engineHooks(), before) << "the call left its hooks installed";
    EXPECT_EQ(zuk_is_solid(archive) != 0, way.solid);

    // Folders after their contents, as zuk a writes them.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"in/empty.txt", ""},
        {"in/story.txt", sources.story},
        {"in/sub/nested.txt", sources.nested}};
    // Five entries: the three files plus the folders "in" and "in/sub".
    ASSERT_EQ(zuk_entry_count(archive), 5u);
    for (const auto& file : files) {
      // zuk_find_entry gives size_t(-1) for a missing name, as the wrong-call test also checks.
      const size_t index = zuk_find_entry(archive, file.first.c_str());
      ASSERT_NE(index, static_cast<size_t>(-1)) << file.first;
      zuk_entry_info info;
      ASSERT_EQ(zuk_entry_at(archive, index, &info), ZUK_OK);
      EXPECT_EQ(info.kind, ZUK_ENTRY_FILE);
      EXPECT_EQ(info.size, file.second.size());
      // An entry reads as encrypted exactly when the Way has a password.
      EXPECT_EQ(info.encrypted != 0, way.password != nullptr);
      EXPECT_GT(info.mtime, 1000000000);

      // One byte larger than the file, so the empty file still gets a one-byte buffer. written
      // starts at 99 so the test sees that the call sets it, to 0 for the empty file.
      std::vector<uint8_t> buffer(file.second.size() + 1);
      size_t written = 99;
      ASSERT_EQ(zuk_extract_to_buffer(archive, index, buffer.data(), buffer.size(), &written),
                ZUK_OK)
          << zuk_last_error(archive);
      // Trimming to written makes a short or long count show up in the comparison.
      buffer.resize(written);
      EXPECT_EQ(buffer, bytesOf(file.second)) << file.first;

      std::vector<uint8_t> streamed;
      ASSERT_EQ(zuk_extract_to_callback(archive, index, collect, &streamed), ZUK_OK);
      EXPECT_EQ(streamed, bytesOf(file.second)) << file.first;
    }
    zuk_entry_info folder;
    // The folder is looked up with a backslash while the files use slashes; zuk_find_entry is
    // expected to accept both.
    ASSERT_EQ(zuk_entry_at(archive, zuk_find_entry(archive, "in\\sub"), &folder), ZUK_OK);
    EXPECT_EQ(folder.kind, ZUK_ENTRY_FOLDER);

    EXPECT_EQ(zuk_test(archive), ZUK_OK) << zuk_last_error(archive);
    // A separate destination for each pass, so the memory pass cannot count files the file pass
    // left behind.
    const std::string dest = fromMemory ? "from-memory" : "from-file";
    ASSERT_EQ(zuk_extract_all(archive, pathIn(dir, dest).c_str()), ZUK_OK)
        << zuk_last_error(archive);
    for (const auto& file : files)
      EXPECT_EQ(dir.readFile(dest + "/" + file.first), bytesOf(file.second)) << file.first;
    // One entry alone: a file into a folder of its own.
    ASSERT_EQ(zuk_extract_entry(archive, zuk_find_entry(archive, "in/sub/nested.txt"),
                                pathIn(dir, dest + "-one").c_str()),
              ZUK_OK);
    // Only the chosen entry is written, under its full relative path inside the target folder.
    EXPECT_TRUE(dir.exists(dest + "-one/in/sub/nested.txt"));
    EXPECT_FALSE(dir.exists(dest + "-one/in/story.txt"));
    zuk_close(archive);
  }
}

// Covers stored, compressed, solid, encrypted-data and encrypted-header archives. The last two use
// the same password on create and open.
INSTANTIATE_TEST_SUITE_P(Ways, ApiRoundTrip,
                         ::testing::Values(Way{"stored", 0, false, nullptr, false},
                                           Way{"level3", 3, false, nullptr, false},
                                           Way{"solid5", 5, true, nullptr, false},
                                           Way{"encrypted", 3, true, "secret words", false},
                                           Way{"headers", 1, false, "secret words", true}),
                         [](const ::testing::TestParamInfo<Way>& param) {
                           return std::string(param.param.what);
                         });

// The password only matters once data is decoded. Names stay readable unless headers are encrypted
// too.
TEST(ApiPassword, WrongOrMissingPasswordIsNoSuccess) {
  TempDir dir;
  makeSources(dir);
  ASSERT_EQ(create(dir, "data.zuk", 3, false, "right"), ZUK_OK);
  ASSERT_EQ(create(dir, "names.zuk", 3, false, "right", true), ZUK_OK);

  zuk_archive* archive = nullptr;
  // With plain headers the open succeeds under a wrong password; the failure shows up per entry as
  // ZUK_DATA_CORRUPT, with the entry's name in the message.
  ASSERT_EQ(zuk_open_file(pathIn(dir, "data.zuk").c_str(), "wrong", &archive), ZUK_OK);
  const size_t story = zuk_find_entry(archive, "in/story.txt");
  std::vector<uint8_t> buffer(100000);
  EXPECT_EQ(zuk_extract_to_buffer(archive, story, buffer.data(), buffer.size(), nullptr),
            ZUK_DATA_CORRUPT);
  EXPECT_NE(std::string(zuk_last_error(archive)).find("in/story.txt"), std::string::npos)
      << zuk_last_error(archive);
  EXPECT_EQ(zuk_test(archive), ZUK_DATA_CORRUPT);
  EXPECT_EQ(zuk_extract_all(archive, pathIn(dir, "wrong").c_str()), ZUK_DATA_CORRUPT);
  // After a failed check, zuk_extract_all must not leave the file in the destination.
  EXPECT_FALSE(dir.exists("wrong/in/story.txt")) << "a file that failed its check stays";
  zuk_close(archive);

  // No password at all: nobody is asked, the run gives up.
  ASSERT_EQ(zuk_open_file(pathIn(dir, "data.zuk").c_str(), nullptr, &archive), ZUK_OK);
  // Without a password the expectation is only some non-OK result plus a non-empty message, not a
  // particular code.
  EXPECT_NE(zuk_extract_all(archive, pathIn(dir, "none").c_str()), ZUK_OK);
  EXPECT_STRNE(zuk_last_error(archive), "");
  zuk_close(archive);

  // Encrypted names: the archive does not open without the right password.
  for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
    // Even after a failed open, the test calls zuk_entry_count, zuk_last_error and zuk_close on
    // whatever the call left in archive. It expects zero entries and a message.
    EXPECT_NE(zuk_open_file(pathIn(dir, "names.zuk").c_str(), password, &archive), ZUK_OK);
    EXPECT_EQ(zuk_entry_count(archive), 0u);
    EXPECT_STRNE(zuk_last_error(archive), "");
    zuk_close(archive);
  }
}

// Damage is made in a stored (level 0) archive so the story's text sits in it as plain bytes that
// can be found and changed.
TEST(ApiDamage, DamagedArchivesSayWhatIsWrong) {
  TempDir dir;
  const Sources sources = makeSources(dir);
  ASSERT_EQ(create(dir, "stored.zuk", 0, false, nullptr), ZUK_OK);
  const std::vector<uint8_t> good = readAll(pathIn(dir, "stored.zuk"));

  // A byte of the story's data flipped: its CRC fails, the other entries are fine.
  std::vector<uint8_t> flipped = good;
  const std::string needle = "line 0 of the story";
  auto at = std::search(flipped.begin(), flipped.end(), needle.begin(), needle.end());
  ASSERT_NE(at, flipped.end());
  *at ^= 0x20;
  zuk_archive* archive = nullptr;
  ASSERT_EQ(zuk_open_memory(flipped.data(), flipped.size(), nullptr, &archive), ZUK_OK);
  std::vector<uint8_t> buffer(sources.story.size());
  EXPECT_EQ(zuk_extract_to_buffer(archive, zuk_find_entry(archive, "in/story.txt"), buffer.data(),
                                  buffer.size(), nullptr),
            ZUK_DATA_CORRUPT);
  EXPECT_NE(std::string(zuk_last_error(archive)).find("in/story.txt"), std::string::npos)
      << zuk_last_error(archive);
  // The nested entry is not touched by the flip. Its success also clears the message the failed
  // story extraction left.
  EXPECT_EQ(zuk_extract_to_buffer(archive, zuk_find_entry(archive, "in/sub/nested.txt"),
                                  buffer.data(), buffer.size(), nullptr),
            ZUK_OK);
  EXPECT_STREQ(zuk_last_error(archive), "") << "a success keeps no message";
  EXPECT_EQ(zuk_test(archive), ZUK_DATA_CORRUPT);
  zuk_close(archive);

  // Cut short anywhere after its main block: never a success, and named as the caller
  // knows it.
  for (size_t cut : {good.size() / 3, good.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(zuk_open_memory(good.data(), cut, nullptr, &archive), ZUK_DATA_CORRUPT);
    EXPECT_NE(std::string(zuk_last_error(archive)).find("<memory>"), std::string::npos)
        << zuk_last_error(archive);
    EXPECT_NE(zuk_test(archive), ZUK_OK);
    zuk_close(archive);
  }

  const std::string text = "not an archive at all";
  // Bytes with no archive in them give ZUK_FATAL, while a missing file gives ZUK_OPEN_FAILED with
  // its name in the message.
  EXPECT_EQ(zuk_open_memory(text.data(), text.size(), nullptr, &archive), ZUK_FATAL);
  zuk_close(archive);
  EXPECT_EQ(zuk_open_file(pathIn(dir, "missing.zuk").c_str(), nullptr, &archive), ZUK_OPEN_FAILED);
  EXPECT_NE(std::string(zuk_last_error(archive)).find("missing.zuk"), std::string::npos);
  zuk_close(archive);
}

// A stop asked in the middle of an entry cancels the call (the engine used to end the
// process there): the half-written file goes, and the handle serves the next call.
TEST(ApiCalls, StopInTheMiddleOfAnEntryCancelsAndTheHandleGoesOn) {
  TempDir dir;
  std::string big;
  // One MiB of bytes from the top byte of a linear congruential sequence, stored at level 0, so
  // extraction runs long enough for several progress calls.
  for (uint32_t i = 0, x = 1; i < (1u << 20); ++i, x = x * 1103515245u + 12345u)
    big.push_back(static_cast<char>(x >> 24));
  dir.writeFile("in/big.bin", big);
  ASSERT_EQ(create(dir, "big.zuk", 0, false, nullptr), ZUK_OK);
  // The poll is quiet for its first 100 ms: a clock that runs fast passes that at once.
  static uint32_t ticks = 0;
  // The poll state is reset before and after, and the tick source is cleared at the end, so other
  // tests see the normal break poll.
  resetUserBreakPoll();
  setUserBreakTickSource([] { return ticks += 1000; });
  zuk_archive* archive = nullptr;
  ASSERT_EQ(zuk_open_file(pathIn(dir, "big.zuk").c_str(), nullptr, &archive), ZUK_OK);
  int calls = 0;
  zuk_set_progress(
      archive, [](void* context, const char*, uint64_t, uint64_t) {
        // Counts calls through the int passed as context and asks to stop from the third call on.
        return ++*static_cast<int*>(context) >= 3 ? 1 : 0;
      },
      &calls);
  EXPECT_EQ(zuk_extract_all(archive, pathIn(dir, "out").c_str()), ZUK_CANCELLED);
  EXPECT_GE(calls, 3);
  EXPECT_FALSE(dir.exists("out/in/big.bin"));
  // Removing the progress callback lets the same handle test and extract the whole archive into
  // the same folder it was cancelled in.
  zuk_set_progress(archive, nullptr, nullptr);
  EXPECT_EQ(zuk_test(archive), ZUK_OK);
  EXPECT_EQ(zuk_extract_all(archive, pathIn(dir, "out").c_str()), ZUK_OK);
  EXPECT_EQ(dir.readFile("out/in/big.bin"), bytesOf(big));
  zuk_close(archive);
  setUserBreakTickSource(nullptr);
  resetUserBreakPoll();
}

// Bad indexes, small buffers and folder indexes give ZUK_BAD_ARGUMENT. Stops from callbacks give
// ZUK_CANCELLED. A cancelled zuk_create leaves the old archive byte for byte.
TEST(ApiCalls, WrongCallsAndStopsChangeNothing) {
  TempDir dir;
  makeSources(dir);
  ASSERT_EQ(create(dir, "a.zuk", 3, false, nullptr), ZUK_OK);
  zuk_archive* archive = nullptr;
  ASSERT_EQ(zuk_open_file(pathIn(dir, "a.zuk").c_str(), nullptr, &archive), ZUK_OK);
  const size_t story = zuk_find_entry(archive, "in/story.txt");
  char small[8];
  size_t written = 5;
  // The 8-byte buffer is smaller than the story. The call fails and resets written from 5 to 0.
  EXPECT_EQ(zuk_extract_to_buffer(archive, story, small, sizeof small, &written), ZUK_BAD_ARGUMENT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(zuk_extract_to_buffer(archive, 99, small, sizeof small, nullptr), ZUK_BAD_ARGUMENT);
  EXPECT_EQ(zuk_extract_to_buffer(archive, zuk_find_entry(archive, "in/sub"), small, sizeof small,
                                  nullptr),
            ZUK_BAD_ARGUMENT);
  // Index 5 is one past the last of the five entries.
  EXPECT_EQ(zuk_entry_at(archive, 5, nullptr), ZUK_BAD_ARGUMENT);
  EXPECT_EQ(zuk_find_entry(archive, "in/none.txt"), static_cast<size_t>(-1));
  // Progress comes as bytes of the archive, with the entry being decoded.
  struct Seen {
    int calls = 0;
    uint64_t done = 0, total = 0;
    std::string entry;
  } seen;
  zuk_set_progress(
      archive,
      [](void* context, const char* entry, uint64_t done, uint64_t total) {
        Seen* s = static_cast<Seen*>(context);
        ++s->calls;
        s->done = done;
        s->total = total;
        s->entry = entry;
        return 0;
      },
      &seen);
  EXPECT_EQ(zuk_test(archive), ZUK_OK);
  EXPECT_GT(seen.calls, 0);
  // The total is the size of the archive file, so progress counts archive bytes rather than
  // unpacked bytes.
  EXPECT_EQ(seen.total, dir.readFile("a.zuk").size());
  EXPECT_LE(seen.done, seen.total);
  // rfind(x, 0) == 0 checks that the entry name starts with "in/".
  EXPECT_EQ(seen.entry.rfind("in/", 0), 0u) << seen.entry;
  zuk_set_progress(archive, nullptr, nullptr);
  // A write callback that says stop cancels the call.
  EXPECT_EQ(zuk_extract_to_callback(archive, story, stopAtOnce, nullptr), ZUK_CANCELLED);
  // The existing file is kept when the handle says so.
  dir.writeFile("keep/in/story.txt", std::string("mine"));
  // With replace off, the extraction's result is left unchecked; only the kept content "mine" is
  // compared.
  zuk_set_replace(archive, 0);
  zuk_extract_entry(archive, story, pathIn(dir, "keep").c_str());
  EXPECT_EQ(dir.readFile("keep/in/story.txt"), bytesOf("mine"));
  zuk_close(archive);
  // Null arguments are refused, and zuk_close accepts a null handle.
  EXPECT_EQ(zuk_open_file(nullptr, nullptr, nullptr), ZUK_BAD_ARGUMENT);
  zuk_close(nullptr);

  // Creating stopped by the progress callback leaves nothing, not even the old archive's
  // replacement.
  zuk_create_options options;
  zuk_create_options_init(&options);
  // The creating progress callback stops at its first call.
  options.progress = [](void*, const char*, uint64_t, uint64_t) { return 1; };
  const std::string input = pathIn(dir, "in");
  const char* inputs[] = {input.c_str()};
  const std::vector<uint8_t> before = dir.readFile("a.zuk");
  EXPECT_EQ(zuk_create(pathIn(dir, "a.zuk").c_str(), inputs, 1, &options, nullptr, 0),
            ZUK_CANCELLED);
  EXPECT_EQ(dir.readFile("a.zuk"), before);
  size_t leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.nativePath()))
    if (entry.path().filename().string().rfind(".zuk-tmp", 0) == 0) ++leftovers;
  EXPECT_EQ(leftovers, 0u);
  // Inputs that are not there: nothing to pack, and said so.
  const std::string missing = pathIn(dir, "nothing-here");
  const char* none[] = {missing.c_str()};
  char message[256];
  // Null options are accepted. A missing input fails before any archive file is made, and the
  // message names the input.
  EXPECT_EQ(zuk_create(pathIn(dir, "b.zuk").c_str(), none, 1, nullptr, message, sizeof message),
            ZUK_OPEN_FAILED);
  EXPECT_NE(std::string(message).find("nothing-here"), std::string::npos) << message;
  EXPECT_FALSE(dir.exists("b.zuk"));
}

}  // namespace
}  // namespace zuk
