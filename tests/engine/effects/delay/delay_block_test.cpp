/*
 * Checks BKDelay's block path against its frame-by-frame path bit for bit, and checks its unheard
 * blocks against heard ones. Render feeds seeded noise through one delay in blocks of cycling
 * length, applies each case's setting changes before the first block that starts at or after their
 * frame, and then copies the wet frames into a Stereo. The parameterised test compares one
 * single-frame render with block renders at each vector width. A second test runs two delays side
 * by side, with most blocks unheard in one, and checks that heard blocks match exactly and unheard
 * ones bound the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"
#include "tests/support/vector_widths.h"

namespace {

// Sample rate passed to Prepare; the frame counts and change frames below are in samples at this
// rate.
constexpr double kRate = 48000.0;

// Setting changes made between blocks, at the frame given.
struct Change {
  // The change fires before the first block whose start is at or after this frame, so it may land
  // up to a block late, equally in both paths.
  size_t frame;
  std::function<void(BK::BKDelay&)> apply;
};

struct BlockCase {
  std::string name;
  int mode;
  double leftMs, rightMs;
  // Render applies these through one forward cursor, so they must be listed in rising frame order.
  std::vector<Change> changes;
  bool nonFinite = false;  // the input holds NaN and infinities here and there
};

// gtest prints a parameter through this overload, so failure messages name the case instead of
// dumping its bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Block lengths that cross the block path's internal chunks at many offsets.
constexpr size_t kBlockLengths[] = {1, 37, 64, 65, 128, 200, 3, 96};

// The wet output of the delay for noise input, either frame by frame or in blocks, with the case's
// changes applied at the first block boundary at or after their frames.
delay_test::Stereo Render(const BlockCase& c, bool inBlocks, size_t frames) {
  BK::BKDelay delay;
  delay_test::Prepare(delay, kRate, c.mode, c.leftMs, c.rightMs, false, 40.0);
  delay.SetSaturationPercent(15.0);
  // Fixed seed: every render of a case sees the same input, which the bitwise comparison needs.
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> unit(-0.8, 0.8);
  std::vector<double> inLeft(frames), inRight(frames);
  for (size_t i = 0; i < frames; ++i) {
    inLeft[i] = unit(generator);
    inRight[i] = unit(generator);
    // At 153600 frames the left NaNs fall at 5000, 25011, 45022 … and the right minus infinities
    // at 7000, 37011, 67022 …
    if (c.nonFinite && i % 20011 == 5000) inLeft[i] = std::nan("");
    if (c.nonFinite && i % 30011 == 7000) inRight[i] = -INFINITY;
  }
  delay_test::Stereo out;
  out.left.resize(frames);
  out.right.resize(frames);
  std::vector<BK::DelayFrame> wet(frames);
  size_t next = 0;
  // Both paths walk the same block boundaries, and the frame path only loops inside each block, so
  // changes land on the same frame in both. The lengths repeat every 594 frames.
  for (size_t start = 0, k = 0; start < frames; ++k) {
    while (next < c.changes.size() && c.changes[next].frame <= start) c.changes[next++].apply(delay);
    // The last block is cut to the frames that are left.
    const size_t n = std::min(kBlockLengths[k % std::size(kBlockLengths)], frames - start);
    if (inBlocks) {
      delay.ProcessBlock(&inLeft[start], &inRight[start], &wet[start], static_cast<int32_t>(n));
    } else {
      for (size_t i = start; i < start + n; ++i) wet[i] = delay.Process(inLeft[i], inRight[i]);
    }
    start += n;
  }
  for (size_t i = 0; i < frames; ++i) {
    out.left[i] = wet[i].left;
    out.right[i] = wet[i].right;
  }
  return out;
}

class DelayBlockTest : public ::testing::TestWithParam<BlockCase> {};

// The block path gives the frame-by-frame output bit for bit at every vector width, over a render
// long enough for the lines to fill and wrap.
TEST_P(DelayBlockTest, BlocksGiveTheBitsOfSingleFrames) {
  // 3.2 × 48000 = 153600 frames, past the last change at frame 120000.
  const size_t frames = static_cast<size_t>(3.2 * kRate);
  const delay_test::Stereo frameByFrame = Render(GetParam(), false, frames);
  // The single-frame reference is rendered once; the lambda ignores the width it is given and
  // re-renders the blocks each time.
  tolvane::test::ForEachVectorWidth([&](BK::VectorWidth) {
    const delay_test::Stereo blocks = Render(GetParam(), true, frames);
    // memcmp rather than EXPECT_EQ, so that NaN outputs and the sign of zero must match too, which
    // a floating-point == would not check.
    ASSERT_EQ(0, std::memcmp(frameByFrame.left.data(), blocks.left.data(), frames * sizeof(double)));
    ASSERT_EQ(0, std::memcmp(frameByFrame.right.data(), blocks.right.data(), frames * sizeof(double)));
  });
}

using BK::BKDelay;
using BK::ModeRouter;

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayBlockTest,
    ::testing::Values(BlockCase{"DualSteady", ModeRouter::kDual, 500.0, 750.0, {}},
                      BlockCase{"DualShortTimes", ModeRouter::kDual, 1.0, 1.6, {}},
                      BlockCase{"DualGlidesAcrossShortTimes",
                                ModeRouter::kDual,
                                500.0,
                                750.0,
                                {{20000, [](BKDelay& d) { d.SetTimeLeftMs(2.0); }},
                                 {60000, [](BKDelay& d) { d.SetTimeLeftMs(2000.0); }}}},
                      BlockCase{"DualCrossfades",
                                ModeRouter::kDual,
                                500.0,
                                750.0,
                                {{1000, [](BKDelay& d) { d.SetTimeModeFade(true); }},
                                 {30000, [](BKDelay& d) { d.SetTimeRightMs(300.0); }},
                                 {90000, [](BKDelay& d) { d.SetTimeLeftMs(1999.0); }}}},
                      BlockCase{"DualLoopAndTone",
                                ModeRouter::kDual,
                                500.0,
                                750.0,
                                {{40000, [](BKDelay& d) { d.SetLoop(true); }},
                                 {70000, [](BKDelay& d) { d.SetLoop(false); }},
                                 {80000, [](BKDelay& d) { d.SetTone(-60.0); }},
                                 {100000, [](BKDelay& d) { d.SetFeedbackPercent(110.0); }}}},
                      BlockCase{"DualUndrivenAndUnfiltered",
                                ModeRouter::kDual,
                                500.0,
                                750.0,
                                {{30000, [](BKDelay& d) { d.SetSaturationPercent(0.0); }},
                                 {70000, [](BKDelay& d) { d.SetFiltersOn(false); }},
                                 {110000, [](BKDelay& d) { d.SetFeedbackPercent(110.0); }}}},
                      BlockCase{"DualNonFiniteInput", ModeRouter::kDual, 500.0, 750.0, {}, true},
                      BlockCase{
                          "DualResetMidway", ModeRouter::kDual, 500.0, 750.0, {{50000, [](BKDelay& d) { d.Reset(); }}}},
                      BlockCase{"ModeSwitches",
                                ModeRouter::kSingle,
                                500.0,
                                750.0,
                                {{30000, [](BKDelay& d) { d.SetMode(ModeRouter::kDual); }},
                                 {60000, [](BKDelay& d) { d.SetMode(ModeRouter::kPingPong); }},
                                 {90000, [](BKDelay& d) { d.SetMode(ModeRouter::kDual); }},
                                 {120000, [](BKDelay& d) { d.SetMode(ModeRouter::kCascade); }}}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Blocks whose output is not heard leave the delay exactly as heard blocks do (the next heard
// block gives the same bits), and their output bounds the true output: at least as large, with
// the same sign.
TEST(DelayBlockTest, UnheardBlocksRunTheDelayAlikeAndBoundItsOutput) {
  // Both delays have identical settings, so any difference comes from the listened flag alone.
  BK::BKDelay heard, unheard;
  for (BK::BKDelay* delay : {&heard, &unheard}) {
    delay_test::Prepare(*delay, kRate, BK::ModeRouter::kDual, 230.0, 170.0, false, 45.0);
    delay->SetSaturationPercent(60.0);
  }
  std::mt19937 generator(17);
  std::uniform_real_distribution<double> unit(-0.8, 0.8);
  constexpr int32_t kBlock = 64;
  // 3000 blocks of 64 make 192000 frames: noise for the first 2500 blocks, then silence so the
  // tails can decay before the rest states are compared.
  for (int block = 0; block < 3000; ++block) {
    double left[kBlock], right[kBlock];
    for (int32_t i = 0; i < kBlock; ++i) {
      left[i] = block < 2500 ? unit(generator) : 0.0;
      right[i] = block < 2500 ? unit(generator) : 0.0;
    }
    // Blocks 49, 99, 149 … are heard; the other 2940 blocks pass false to the unheard delay.
    const bool listened = block % 50 == 49;  // every 50th block heard by both
    BK::DelayFrame a[kBlock], b[kBlock];
    heard.ProcessBlock(left, right, a, kBlock);
    unheard.ProcessBlock(left, right, b, kBlock, listened);
    for (int32_t i = 0; i < kBlock; ++i) {
      for (const auto& [x, y] : {std::pair{a[i].left, b[i].left}, std::pair{a[i].right, b[i].right}}) {
        if (listened) {
          // Compares bit patterns, so NaN and signed zeros must match as well.
          ASSERT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y)) << block;
        } else {
          ASSERT_GE(std::fabs(y), std::fabs(x)) << block;
          ASSERT_EQ(std::signbit(y), std::signbit(x)) << block;
        }
      }
    }
  }
  // After 500 silent blocks, both delays must agree on whether they rest.
  EXPECT_EQ(heard.Resting(), unheard.Resting());
}

}  // namespace
