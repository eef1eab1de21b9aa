/*
 * Tests how a chunk of packed doubles is read back into parameters. ApplyStateChunk snaps and
 * clamps each value it reads, leaves untouched any parameter the chunk does not reach, and returns
 * the position after the last parameter, or -1 when the chunk falls short. CheckStateChunk refuses
 * any non-finite value among the parameters' values, and a refused chunk changes nothing.
 * OddValues and Expected pair each input with the value it must become.
 */
#include "plugin/presets/state_chunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/plugin_base.h"
#include "tests/plugin/presets/preset_test_support.h"

namespace brackwell::presets {
namespace {

using test::Bytes;
using test::ChunkOf;
using test::Doubles;
using test::kNumParams;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values that differ from every test parameter's default and need snapping or clamping:
// ints get x.6 (snap up), doubles get values outside 0..1, steps get quarter values.
std::vector<double> OddValues(int count) {
  std::vector<double> values;
  // The pattern repeats every 8 indices, so each kind of parameter sees both of its inputs: for
  // example i=0 gets 4.6 and i=4 gets 40.0.
  for (int i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:
        values.push_back(i % 8 == 0 ? 4.6 : 40.0);
        break;  // -> 5, or clamped to 11
      case 1:
        values.push_back(i % 8 == 1 ? 0.1234567 : -3.0);
        break;  // kept exactly, or clamped to 0
      case 2:
        values.push_back(0.7);
        break;  // bool -> 1
      default:
        values.push_back(i % 8 == 3 ? -1.25 : 1.75);
        break;  // halves away from zero: -1.5, 2.0
    }
  }
  return values;
}

// Mirrors OddValues index by index: i=5 turns -3.0 into 0.0, and i=7 turns 1.75 into 2.0.
std::vector<double> Expected(int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:
        values.push_back(i % 8 == 0 ? 5.0 : 11.0);
        break;
      case 1:
        values.push_back(i % 8 == 1 ? 0.1234567 : 0.0);
        break;
      case 2:
        values.push_back(1.0);
        break;
      default:
        values.push_back(i % 8 == 3 ? -1.5 : 2.0);
        break;
    }
  }
  return values;
}

// expectedPos is the value ApplyStateChunk returns: the end position, or -1 when the chunk cannot
// hold all kNumParams values.
struct ApplyCase {
  const char* name;
  Bytes chunk;
  int startPos;
  int expectedPos;
  int changedParams;  // parameters 0..changedParams-1 take the odd values, the rest keep their defaults
};

std::vector<ApplyCase> ApplyCases() {
  // One 8-byte double per parameter; the 832-byte case name implies kNumParams is 104.
  Bytes full = Doubles(OddValues(kNumParams));
  Bytes longer = full;
  test::AppendDouble(longer, kNaN);  // bytes after the last parameter are not part of the state
  // Three leading bytes give a startPos of 3 and an end of 3 + 832 = 835.
  Bytes offset = {9, 9, 9};
  offset.insert(offset.end(), full.begin(), full.end());
  // 80 bytes of whole values plus 3 stray bytes: parameters 0..9 change, and the result is -1.
  Bytes ragged = Doubles(OddValues(10));
  ragged.insert(ragged.end(), {1, 2, 3});  // an 11th value not held in full
  return {
      {"832 bytes: every parameter", full, 0, 832, kNumParams},
      {"800 bytes: parameters 0..99", Doubles(OddValues(100)), 0, -1, 100},
      {"840 bytes: last 8 ignored", longer, 0, 832, kNumParams},
      {"from an offset", offset, 3, 835, kNumParams},
      {"partial value ends the read", ragged, 0, -1, 10},
      {"empty chunk", {}, 0, -1, 0},
      {"negative start reads nothing", full, -1, -1, 0},
      {"start past the end", full, 900, -1, 0},
  };
}

TEST(StateChunk, ApplySnapsClampsAndKeepsWhatTheChunkDoesNotHold) {
  for (const ApplyCase& c : ApplyCases()) {
    SCOPED_TRACE(c.name);
    frame::EditorDelegate params(kNumParams);
    test::InitTestParams(params);
    // Captured from a fresh set of parameters for each case, so earlier cases cannot leak into
    // this one.
    const std::vector<double> defaults = test::ParamValues(params);
    const std::vector<double> expected = Expected(kNumParams);

    EXPECT_EQ(ApplyStateChunk(params, ChunkOf(c.chunk), c.startPos), c.expectedPos);
    for (int i = 0; i < kNumParams; ++i) {
      // Parameters the chunk reached must hold the snapped or clamped result; every other
      // parameter must keep its default.
      const double want = i < c.changedParams ? expected[static_cast<size_t>(i)] : defaults[static_cast<size_t>(i)];
      EXPECT_EQ(params.GetParam(i)->Value(), want) << "parameter " << i;
    }
  }
}

TEST(StateChunk, SerializedParamsApplyBackExactly) {
  frame::PluginBase source(kNumParams, 1);
  test::InitTestParams(source);
  for (int i = 0; i < kNumParams; ++i)
    source.GetParam(i)->Set(i % 4 == 1 ? std::nextafter(0.3, 1.0) + i * 1e-4
                                       : Expected(kNumParams)[static_cast<size_t>(i)]);
  frame::ByteChunk chunk;
  ASSERT_TRUE(source.SerializeParams(chunk));
  // Ties the serializer's output size to StateChunkSize, so both agree on the layout.
  ASSERT_EQ(chunk.Size(), StateChunkSize(kNumParams));

  frame::EditorDelegate target(kNumParams);
  test::InitTestParams(target);
  EXPECT_EQ(ApplyStateChunk(target, chunk, 0), StateChunkSize(kNumParams));
  EXPECT_EQ(test::ParamValues(target), test::ParamValues(source));
}

struct FiniteCase {
  const char* name;
  int index;  // where the bad value goes: a parameter index, or kNumParams for trailing bytes
  double value;
  bool passes;
};

TEST(StateChunk, AnyNonFiniteValueRefusesTheWholeChunk) {
  const FiniteCase cases[] = {
      {"NaN in the first value", 0, kNaN, false},
      {"+inf in the last value", kNumParams - 1, kInf, false},
      {"-inf in the middle", 50, -kInf, false},
      {"negative NaN", 7, -kNaN, false},
      {"largest finite value", 9, std::numeric_limits<double>::max(), true},
      {"smallest subnormal", 9, std::numeric_limits<double>::denorm_min(), true},
      {"NaN in trailing bytes", kNumParams, kNaN, true},
  };
  for (const FiniteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One extra value, so index kNumParams falls in trailing bytes after the last parameter.
    std::vector<double> values = OddValues(kNumParams + 1);
    values[static_cast<size_t>(c.index)] = c.value;
    const frame::ByteChunk chunk = ChunkOf(Doubles(values));
    EXPECT_EQ(CheckStateChunk(chunk, 0, kNumParams), c.passes);

    frame::EditorDelegate params(kNumParams);
    test::InitTestParams(params);
    const std::vector<double> before = test::ParamValues(params);
    // The whole chunk is applied even when it passes the check. A refusal must return -1 and leave
    // every parameter as it was, with nothing partly applied.
    const int pos = ApplyStateChunk(params, chunk, 0);
    if (c.passes) {
      EXPECT_EQ(pos, StateChunkSize(kNumParams));
      EXPECT_NE(test::ParamValues(params), before);
    } else {
      EXPECT_EQ(pos, -1);
      EXPECT_EQ(test::ParamValues(params), before);
    }
  }
  // In a short chunk a non-finite value counts; past the last parameter it is not a value.
  EXPECT_FALSE(CheckStateChunk(ChunkOf(Doubles({0.5, kNaN})), 0, kNumParams));
  EXPECT_TRUE(CheckStateChunk(ChunkOf(Doubles({0.5, kNaN})), 0, 1));
  // A start of -1 reads no value, so the NaN is never examined and the check passes.
  EXPECT_TRUE(CheckStateChunk(ChunkOf(Doubles({kNaN})), -1, kNumParams));
}

}  // namespace
}  // namespace brackwell::presets
