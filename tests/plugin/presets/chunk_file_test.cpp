/*
 * Tests the chunk file format, which is a four-byte magic, a four-byte little-endian length and
 * then the payload. It covers synchronous and asynchronous writing, reading under a caller's size
 * limit, and the reasons given for a refusal. Each test works in its own TempDir and builds the
 * expected file bytes with ChunkFileBytes, so the format is checked byte by byte and not only
 * through a round trip. Reads start from a chunk holding kSentinel, so a refused read can be seen
 * to leave the chunk as it was and an accepted read to replace it. Asynchronous writes are awaited
 * through ChunkFileWritesInFlight before any file is inspected.
 */
#include "plugin/presets/chunk_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/plugin/presets/preset_test_support.h"

namespace brackwell::presets {
namespace {

using test::Bytes;
using test::BytesOf;
using test::ChunkFileBytes;
using test::ChunkOf;
using test::TempDir;

// Contents unlike every payload used here, so a read can be seen to have replaced the chunk or
// left it alone.
const Bytes kSentinel = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};

// Waits until every asynchronous write has finished (bounded).
bool WaitForWrites() {
  // Polls every 10 ms for at most 500 rounds, about five seconds, so a stuck writer fails the test
  // instead of hanging it; the final check decides the result even when the loop ran out.
  for (int i = 0; i < 500 && ChunkFileWritesInFlight() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ChunkFileWritesInFlight() == 0;
}

// Deterministic, non-constant bytes: byte i is (i * 37 + 11) mod 256, so byte 0 is 11, byte 1 is
// 48 and byte 7 is 270 mod 256 = 14; a shifted or truncated copy would not match.
Bytes Pattern(int size) {
  Bytes bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 11);
  return bytes;
}

TEST(ChunkFile, WriteThenReadRoundTripsTheBytes) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  // 832 is the size of a full state of 104 doubles; the same path is reused, so each write must
  // replace the file left by the previous size.
  for (int size : {1, 7, 832, 5000}) {
    SCOPED_TRACE(size);
    const Bytes payload = Pattern(size);
    const std::string path = dir.File("rt.tlvp");
    ASSERT_TRUE(WriteChunkFile(path.c_str(), ChunkOf(payload), kPresetFileMagic));
    // The file is exactly magic, little-endian length, payload.
    EXPECT_EQ(test::ReadFileBytes(path), ChunkFileBytes("TLVP", size, payload));
    // The chunk already holds other bytes, so equality afterwards shows the read replaces its
    // contents rather than appending to them.
    frame::ByteChunk chunk = ChunkOf(kSentinel);
    ASSERT_TRUE(ReadChunkFile(path.c_str(), kPresetFileMagic, chunk, kMaxPresetChunkSize));
    EXPECT_EQ(BytesOf(chunk), payload);
  }
}

TEST(ChunkFile, AsyncWriteUsesItsOwnCopyAndReplacesTheFileWhole) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir.File("async.tlvp");
  // The old file is longer than the new one, so a write in place without truncation would leave
  // stale bytes after the new payload and fail the exact comparison below.
  test::WriteFileBytes(path, Bytes(20000, 0x55));  // an older, longer file
  const Bytes payload = Pattern(832);
  {
    frame::ByteChunk chunk = ChunkOf(payload);
    ASSERT_TRUE(WriteChunkFileAsync(path.c_str(), chunk, kPresetFileMagic));
    // Changing the caller's chunk right after the call must not alter what lands on disk, so the
    // queued write cannot depend on this chunk.
    chunk.Clear();  // the caller may drop its chunk at once
    chunk.PutBytes("x", 1);
  }
  ASSERT_TRUE(WaitForWrites());
  EXPECT_EQ(test::ReadFileBytes(path), ChunkFileBytes("TLVP", 832, payload));

  // A file that cannot be created is silently not written; no temporary file is left behind.
  const std::string unwritable = dir.File("missing-folder/x.tlvp");
  // Queuing succeeds even though the folder does not exist; the failure happens later on the
  // writing side and is not reported back to the caller.
  EXPECT_TRUE(WriteChunkFileAsync(unwritable.c_str(), ChunkOf(payload), kPresetFileMagic));
  ASSERT_TRUE(WaitForWrites());
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  // Only async.tlvp remains, so neither the failed write nor the successful one leaves an extra
  // file in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// A process that exits normally right after starting writes still finds every file written and no
// temporary file left.
TEST(ChunkFile, AsyncWritesLandBeforeTheProcessExits) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  constexpr int kWrites = 50;
  const Bytes payload = Pattern(832);
  // The writes run in a child so that it can end with std::exit while writes may still be queued;
  // the parent then inspects what reached the disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a hung child ends itself
    for (int i = 0; i < kWrites; ++i)
      WriteChunkFileAsync(dir.File(std::to_string(i) + ".tlvp").c_str(), ChunkOf(payload), kPresetFileMagic);
    // A normal exit right after queuing; the test expects all fifty files to be complete once the
    // child has exited.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by its alarm has not exited normally, so a hang shows up here as a failure.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int files = 0;
  // Counting every directory entry also catches a leftover temporary file, which would raise the
  // count above kWrites or fail the content check.
  for (const auto& item : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    EXPECT_EQ(test::ReadFileBytes(item.path().string()), ChunkFileBytes("TLVP", 832, payload)) << item.path();
  }
  EXPECT_EQ(files, kWrites);
}

// One input file for ReadChunkFile, the maximum size passed to it and the expected outcome.
struct ReadCase {
  const char* name;
  Bytes file;
  int maxSize;
  bool accepted;
  Bytes expected;  // the chunk after an accepted read
};

// The pair at and above the caller's limit shows the limit is inclusive: a length of 10 passes
// with a maximum of 10 and fails with 9.
std::vector<ReadCase> ReadCases() {
  const Bytes full = Pattern(832);
  const Bytes ten = Pattern(10);
  Bytes withTrailing = ChunkFileBytes("TLVP", 10, ten);
  withTrailing.insert(withTrailing.end(), {1, 2, 3, 4, 5});
  // The big-endian case stores 0x0A000000 little-endian; read that way it is 167772160, far above
  // the ten-MiB limit, while reading the bytes big-endian would give 10 and match the payload.
  const int kMax = kMaxPresetChunkSize;
  return {
      {"full state", ChunkFileBytes("TLVP", 832, full), kMax, true, full},
      {"one byte", ChunkFileBytes("TLVP", 1, {0x42}), kMax, true, {0x42}},
      {"trailing bytes ignored", withTrailing, kMax, true, ten},
      {"length at the caller's limit", ChunkFileBytes("TLVP", 10, ten), 10, true, ten},
      {"length above the caller's limit", ChunkFileBytes("TLVP", 10, ten), 9, false, {}},
      {"empty file", {}, kMax, false, {}},
      {"three bytes", {'T', 'L', 'V'}, kMax, false, {}},
      {"magic only", {'T', 'L', 'V', 'P'}, kMax, false, {}},
      {"six bytes", {'T', 'L', 'V', 'P', 0x40, 0x03}, kMax, false, {}},
      {"wrong magic", ChunkFileBytes("TLVX", 10, ten), kMax, false, {}},
      {"lower-case magic", ChunkFileBytes("tlvp", 10, ten), kMax, false, {}},
      {"magic of another kind", ChunkFileBytes("RIFF", 10, ten), kMax, false, {}},
      {"length zero", ChunkFileBytes("TLVP", 0, ten), kMax, false, {}},
      {"length minus one", ChunkFileBytes("TLVP", -1, ten), kMax, false, {}},
      {"length most negative", ChunkFileBytes("TLVP", INT32_MIN, ten), kMax, false, {}},
      {"length most positive", ChunkFileBytes("TLVP", INT32_MAX, ten), kMax, false, {}},
      {"one byte short", ChunkFileBytes("TLVP", 832, Bytes(full.begin(), full.end() - 1)), kMax, false, {}},
      {"header without payload", ChunkFileBytes("TLVP", 832, {}), kMax, false, {}},
      {"big-endian length", ChunkFileBytes("TLVP", 0x0A000000, ten), kMax, false, {}},
  };
}

TEST(ChunkFile, ReadAcceptsOnlyWellFormedFilesAndOtherwiseChangesNothing) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir.File("case.tlvp");
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(path, c.file);
    frame::ByteChunk chunk = ChunkOf(kSentinel);
    EXPECT_EQ(ReadChunkFile(path.c_str(), kPresetFileMagic, chunk, c.maxSize), c.accepted);
    // On refusal the chunk must still hold the sentinel exactly, not an emptied or partly filled
    // buffer.
    EXPECT_EQ(BytesOf(chunk), c.accepted ? c.expected : kSentinel);
  }
}

TEST(ChunkFile, LengthLimitIsTenMebibytes) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir.File("big.tlvp");
  // A length of exactly kMaxPresetChunkSize with a full payload is accepted, and one byte more is
  // refused.
  for (int length : {kMaxPresetChunkSize, kMaxPresetChunkSize + 1}) {
    SCOPED_TRACE(length);
    test::WriteFileBytes(path, ChunkFileBytes("TLVP", length, Bytes(static_cast<size_t>(length), 0x01)));
    frame::ByteChunk chunk = ChunkOf(kSentinel);
    const bool accepted = length <= kMaxPresetChunkSize;
    EXPECT_EQ(ReadChunkFile(path.c_str(), kPresetFileMagic, chunk, kMaxPresetChunkSize), accepted);
    // Only the size is compared because the accepted payload is about ten MiB of one value; a
    // refused read keeps the five sentinel bytes.
    EXPECT_EQ(chunk.Size(), accepted ? length : static_cast<int>(kSentinel.size()));
  }
}

TEST(ChunkFile, ReadRefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string fifo = dir.File("fifo.tlvp");
  // Nothing ever opens this FIFO for writing, so a blocking open or read of it would wait forever;
  // the loop below only finishes if such a path is refused before any data is read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir.File("folder.tlvp");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string missing = dir.File("missing.tlvp");

  for (const std::string& path : {fifo, folder, missing}) {
    SCOPED_TRACE(path);
    frame::ByteChunk chunk = ChunkOf(kSentinel);
    EXPECT_FALSE(ReadChunkFile(path.c_str(), kPresetFileMagic, chunk, kMaxPresetChunkSize));  // and returns at once
    EXPECT_EQ(BytesOf(chunk), kSentinel);
  }
  frame::ByteChunk chunk;
  // A null path is refused and leaves the chunk untouched.
  EXPECT_FALSE(ReadChunkFile(nullptr, kPresetFileMagic, chunk, kMaxPresetChunkSize));
}

// What is wrong with a refused file, in words for the user.
TEST(ChunkFile, ReadSaysWhyAFileIsRefused) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string fifo = dir.File("fifo.tlvp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir.File("folder.tlvp");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string file = dir.File("case.tlvp");
  const Bytes ten = Pattern(10);
  const struct {
    std::string path;
    Bytes bytes;  // written to file
    const char* why;
  } cases[] = {
      {dir.File("missing.tlvp"), {}, "the file is missing"},
      {folder, {}, "it is a folder, not a file"},
      {fifo, {}, "it is not a regular file"},
      {file, ChunkFileBytes("RIFF", 10, ten), "it is not a preset file"},
      {file, {'T', 'L'}, "it is not a preset file"},
      {file, {'T', 'L', 'V', 'P', 0x0A}, "it is damaged: it ends inside its header"},
      {file, ChunkFileBytes("TLVP", 0, ten), "it is damaged: its header gives an impossible length"},
      {file, ChunkFileBytes("TLVP", 832, ten), "it is damaged: it is shorter than its header says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Only the shared regular file gets new contents for each case; the missing path, the folder
    // and the FIFO stay as they are.
    if (c.path == file) test::WriteFileBytes(file, c.bytes);
    frame::ByteChunk chunk;
    std::string why;
    EXPECT_FALSE(ReadChunkFile(c.path.c_str(), kPresetFileMagic, chunk, kMaxPresetChunkSize, &why));
    EXPECT_EQ(why, c.why);
  }
  // On success the reason string is left as it was, not cleared.
  std::string why = "untouched";
  test::WriteFileBytes(file, ChunkFileBytes("TLVP", 10, ten));
  frame::ByteChunk chunk;
  EXPECT_TRUE(ReadChunkFile(file.c_str(), kPresetFileMagic, chunk, kMaxPresetChunkSize, &why));
  EXPECT_EQ(why, "untouched");
}

}  // namespace
}  // namespace brackwell::presets
