/*
 * Tests ReadPresetFile, which reads a chunk file as ReadChunkFile does but also refuses a state
 * holding NaN or infinity among its first kNumParams doubles. Its accepted chunks are then checked
 * through ApplyStateChunk. Malformed files must leave the caller's chunk byte for byte as it was
 * and give a non-empty reason. Accepted files may be shorter or longer than a full state.
 */
#include "plugin/presets/preset_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/presets/state_chunk.h"
#include "tests/plugin/presets/preset_test_support.h"

namespace brackwell::presets {
namespace {

using test::Bytes;
using test::BytesOf;
using test::ChunkFileBytes;
using test::ChunkOf;
using test::Doubles;
using test::kNumParams;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> StateValues(int count) {
  std::vector<double> values;
  // Repeats 1.0, 0.75, 1.0 and -2.5, one value in range for each of the four parameter kinds
  // InitTestParams sets up. Each value differs from that kind's default (3, 0.25, false, 0.0), so
  // an applied parameter can be told from one left at its default.
  for (int i = 0; i < count; ++i) values.push_back(i % 4 == 3 ? -2.5 : i % 4 == 1 ? 0.75 : 1.0);
  return values;
}

Bytes WithValue(int index, double value) {
  std::vector<double> values = StateValues(kNumParams);
  values[static_cast<size_t>(index)] = value;
  return Doubles(values);
}

struct FileCase {
  const char* name;
  Bytes file;
};

// Every way a preset file can be malformed: each must be refused whole.
std::vector<FileCase> MalformedFiles() {
  // The short-state case shows values are checked in a 16-byte state of two doubles too, not only
  // in a full 832-byte one.
  const Bytes state = Doubles(StateValues(kNumParams));
  return {
      {"empty", {}},
      {"short magic", {'T', 'L'}},
      {"six bytes", {'T', 'L', 'V', 'P', 0x40, 0x03}},
      {"wrong magic", ChunkFileBytes("PVLT", 832, state)},
      {"zero length", ChunkFileBytes("TLVP", 0, state)},
      {"negative length", ChunkFileBytes("TLVP", -832, state)},
      {"length above 10 MiB", ChunkFileBytes("TLVP", 10 * 1024 * 1024 + 1, state)},
      {"declared longer than the file", ChunkFileBytes("TLVP", 840, state)},
      {"NaN in the first value", ChunkFileBytes("TLVP", 832, WithValue(0, kNaN))},
      {"+inf in the last value", ChunkFileBytes("TLVP", 832, WithValue(kNumParams - 1, kInf))},
      {"-inf in the middle", ChunkFileBytes("TLVP", 832, WithValue(40, -kInf))},
      {"NaN in a short state", ChunkFileBytes("TLVP", 16, Doubles({0.5, kNaN}))},
  };
}

TEST(PresetFile, MalformedFilesAreRefusedAndChangeNothing) {
  test::TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir.File("bad.tlvp");
  const Bytes previous = Doubles(StateValues(kNumParams));
  for (const FileCase& c : MalformedFiles()) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(path, c.file);
    frame::ByteChunk chunk = ChunkOf(previous);
    std::string why;
    EXPECT_FALSE(ReadPresetFile(path.c_str(), chunk, kNumParams, &why));
    EXPECT_EQ(BytesOf(chunk), previous);
    EXPECT_FALSE(why.empty());  // a few words for the user
  }
  // A value that is not a number is named as such.
  test::WriteFileBytes(path, ChunkFileBytes("TLVP", 16, Doubles({0.5, std::nan("")})));
  frame::ByteChunk chunk;
  std::string why;
  EXPECT_FALSE(ReadPresetFile(path.c_str(), chunk, kNumParams, &why));
  EXPECT_EQ(why, "it is damaged: it holds a setting that is not a number");
}

TEST(PresetFile, AcceptedFilesFeedTheStateReader) {
  struct Case {
    const char* name;
    Bytes file;
    int changedParams;
  };
  const Bytes state = Doubles(StateValues(kNumParams));
  Bytes trailing = ChunkFileBytes("TLVP", 832, state);
  test::AppendDouble(trailing, kNaN);  // after the chunk: not read at all
  // Together with trailing, this shows only the first kNumParams doubles count: the 105th may be
  // infinite and the file is still accepted.
  Bytes longer = state;
  test::AppendDouble(longer, kInf);  // inside the chunk but past the last parameter
  // 800 bytes are 100 whole doubles, so parameters 100 to 103 keep their defaults; four bytes make
  // no whole double, so no parameter changes.
  const Case cases[] = {
      {"full state", ChunkFileBytes("TLVP", 832, state), kNumParams},
      {"800-byte state", ChunkFileBytes("TLVP", 800, Bytes(state.begin(), state.begin() + 800)), 100},
      {"840-byte state", ChunkFileBytes("TLVP", 840, longer), kNumParams},
      {"trailing bytes after the chunk", trailing, kNumParams},
      {"four bytes: no whole value", ChunkFileBytes("TLVP", 4, {1, 2, 3, 4}), 0},
  };
  test::TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir.File("good.tlvp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(path, c.file);
    frame::ByteChunk chunk;
    ASSERT_TRUE(ReadPresetFile(path.c_str(), chunk, kNumParams));

    // A fresh parameter set for each case, so a parameter the chunk does not reach must still show
    // its default.
    frame::EditorDelegate params(kNumParams);
    test::InitTestParams(params);
    const std::vector<double> defaults = test::ParamValues(params);
    ApplyStateChunk(params, chunk, 0);
    const std::vector<double> values = StateValues(kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
      const double want = i < c.changedParams ? values[static_cast<size_t>(i)] : defaults[static_cast<size_t>(i)];
      EXPECT_EQ(params.GetParam(i)->Value(), want) << "parameter " << i;
    }
  }
}

}  // namespace
}  // namespace brackwell::presets
