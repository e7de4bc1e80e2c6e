/*
 * Tests HeaderCursor, which fills its buffer from a DiskFile on each Read and hands out
 * little-endian bytes, words and dwords. Reads past what the file delivered return zeros, and the
 * header CRC is computed from the third byte on. With a HeaderDecryptor set, data is fetched in
 * 16-byte units and decrypted once each, and spare bytes serve later Reads. SavedFilePosition is
 * checked for restoring a seek position and for having no effect once the file has been closed and
 * reopened.
 */
#include "archive/header_cursor.h"

#include <gtest/gtest.h>

#include "platform/crc32.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

// Stands in for AES: XOR with a fixed byte, and counts what it was given.
class XorDecryptor : public HeaderDecryptor {
 public:
  // XOR with 0x5A undoes sequence(n, 0x5A), so decrypted byte i equals i. calls and bytes record
  // how often and how much the cursor decrypted.
  void decryptInPlace(uint8_t* data, size_t size) override {
    calls++;
    bytes += size;
    for (size_t i = 0; i < size; ++i) data[i] ^= 0x5A;
  }
  int calls = 0;
  size_t bytes = 0;
};

std::vector<uint8_t> sequence(size_t n, uint8_t xorWith = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i ^ xorWith);
  return v;
}

TEST(HeaderCursor, LittleEndianGettersAndZerosPastTheDeliveredBytes) {
  test::TempDir dir;
  dir.writeFile("h", std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
  DiskFile file;
  ASSERT_TRUE(file.Open(dir.enginePath("h").c_str(), nullptr));
  HeaderCursor c(file);
  c.Read(10);  // only 7 bytes exist
  EXPECT_EQ(c.DataSize(), 7);
  EXPECT_EQ(c.GetByte(), 0x01);
  EXPECT_EQ(c.GetWord(), 0x0302);
  EXPECT_EQ(c.GetWord(), 0x0504);
  EXPECT_EQ(c.GetDword(), 0x00000706u);  // bytes past the end read as 0
  EXPECT_EQ(c.GetDword(), 0u);
  // The CRC skips the first two bytes and covers the five delivered bytes after them, not the ten
  // requested.
  EXPECT_EQ(c.HeaderCrc(false), crc32Update(0xFFFFFFFFu, "\x03\x04\x05\x06\x07", 5));
}

TEST(HeaderCursor, CrcOfFewerThanThreeBytesIsAllOnes) {
  test::TempDir dir;
  dir.writeFile("h", std::vector<uint8_t>{0xAA, 0xBB});
  DiskFile file;
  ASSERT_TRUE(file.Open(dir.enginePath("h").c_str(), nullptr));
  HeaderCursor c(file);
  c.Read(7);
  EXPECT_EQ(c.DataSize(), 2);
  // With only two bytes there is nothing after the skipped pair, so the CRC keeps its initial
  // value.
  EXPECT_EQ(c.HeaderCrc(false), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<uint16_t>(~c.HeaderCrc(false)), 0);
}

TEST(HeaderCursor, DecryptedReadsFetchWholeUnitsOnce) {
  test::TempDir dir;
  dir.writeFile("h", sequence(48, 0x5A));
  DiskFile file;
  ASSERT_TRUE(file.Open(dir.enginePath("h").c_str(), nullptr));
  XorDecryptor aes;
  HeaderCursor c(file);
  c.SetDecryptor(&aes);
  c.Read(7);
  // Seven bytes are requested, but a whole 16-byte unit is fetched and decrypted.
  EXPECT_EQ(c.BytesFetched(), 16);
  EXPECT_EQ(c.DataSize(), 7);
  c.Read(6);  // served from the unit already decrypted
  EXPECT_EQ(aes.calls, 1);
  EXPECT_EQ(c.DataSize(), 13);
  // No further file read took place: the file still sits at the end of the first unit.
  EXPECT_EQ(file.Tell(), 16);
  c.Read(5);  // 3 spare bytes, 2 more needed: one more unit
  EXPECT_EQ(aes.calls, 2);
  EXPECT_EQ(c.BytesFetched(), 32);
  EXPECT_EQ(c.DataSize(), 18);
  for (int i = 0; i < 18; ++i) ASSERT_EQ(c.GetByte(), i);
  EXPECT_EQ(c.GetByte(), 0);  // decrypted but not delivered
}

TEST(SavedFilePosition, RestoresUnlessTheFileWasClosed) {
  test::TempDir dir;
  dir.writeFile("f", sequence(100));
  DiskFile file;
  ASSERT_TRUE(file.Open(dir.enginePath("f").c_str(), nullptr));
  file.Seek(40, SeekFrom::Begin);
  SavedFilePosition saved(file);
  file.Seek(90, SeekFrom::Begin);
  // Restore seeks back to the position at save time, 40.
  saved.Restore();
  EXPECT_EQ(file.Tell(), 40);

  file.Seek(10, SeekFrom::Begin);
  SavedFilePosition beforeReopen(file);
  file.Close();
  ASSERT_TRUE(file.Open(dir.enginePath("f").c_str(), nullptr));
  file.Seek(70, SeekFrom::Begin);
  // After Close and Open the saved position is not applied, and the file stays at 70.
  beforeReopen.Restore();
  EXPECT_EQ(file.Tell(), 70);
}

}  // namespace
}  // namespace zuk
