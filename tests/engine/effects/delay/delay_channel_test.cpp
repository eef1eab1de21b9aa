// The feedback and output stages of a delay channel run together give exactly the bits that the
// two stages give one after the other, whatever the input: plain and saturated, non-finite,
// filters off, and after the two paths were driven apart by separate calls. Two channels run as a
// pair give the bits of each run alone.
#include "engine/effects/delay/delay_channel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct StagesCase {
  const char* name;
  double saturation;
  bool filtersOn;
  bool specials;       // NaN, infinity and a run of values that overflow the feedback pass
  int separateFrames;  // frames of separate calls first, which drive the paths apart
  int separateStages;  // in them: 1 the feedback stage alone, 2 the output stage alone, 3 both
};

const StagesCase kStagesCases[] = {
    {"Plain", 0.0, true, false, 0, 0},
    {"Saturated", 0.3, true, false, 0, 0},
    {"NonFinite", 0.3, true, true, 0, 0},
    {"NonFiniteUnsaturated", 0.0, true, true, 0, 0},
    {"FiltersOff", 0.3, false, true, 0, 0},
    {"ApartByFeedbackAlone", 0.15, true, false, 300, 1},
    {"ApartByOutputAlone", 0.15, true, false, 300, 2},
    {"ApartByOtherValues", 0.15, true, false, 300, 3},
    {"ApartThenNonFinite", 0.15, true, true, 50, 3},
};

BK::DelayChannel MakeChannel(const StagesCase& c) {
  BK::DelayChannel channel;
  channel.lowPassHz = 18080.0;
  channel.highPassHz = 20.0;
  channel.Init(48000.0);
  channel.filtersOn = c.filtersOn;
  channel.feedbackGain = 0.5;
  channel.UpdateFeedbackKnee();  // with the filters on a loop gain of 1: the limit at its lowest
  channel.saturation = c.saturation;
  return channel;
}

// The case's frames with its stages run apart, the same noise into both channels.
void RunApart(const StagesCase& c, BK::DelayChannel& a, BK::DelayChannel& b, std::mt19937& generator) {
  std::uniform_real_distribution<double> noise(-1.5, 1.5);
  for (int i = 0; i < c.separateFrames; ++i) {
    const double x = noise(generator);
    for (BK::DelayChannel* channel : {&a, &b}) {
      if (c.separateStages & 1) channel->Feedback(x);
      if (c.separateStages & 2) channel->Output(0.5 * x);
    }
  }
}

class DelayChannelStagesTest : public ::testing::TestWithParam<StagesCase> {};

TEST_P(DelayChannelStagesTest, TogetherEqualOneAfterTheOther) {
  const StagesCase& c = GetParam();
  BK::DelayChannel together = MakeChannel(c);
  BK::DelayChannel separate = MakeChannel(c);
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> noise(-1.5, 1.5);
  RunApart(c, together, separate, generator);
  for (int i = 0; i < 4000; ++i) {
    double x = noise(generator);
    if (c.specials && i == 500) x = kNaN;
    if (c.specials && i == 1200) x = -kInf;
    if (c.specials && i >= 2000 && i < 2010) x = 1e308;
    SCOPED_TRACE("frame " + std::to_string(i));
    const BK::DelayChannel::Stages stages = together.FeedbackAndOutput(x);
    const double feedback = separate.Feedback(x);
    const double output = separate.Output(x);
    ASSERT_EQ(std::bit_cast<uint64_t>(stages.feedback), std::bit_cast<uint64_t>(feedback));
    ASSERT_EQ(std::bit_cast<uint64_t>(stages.output), std::bit_cast<uint64_t>(output));
  }
}

// Two channels with equal settings run as one pair of lanes (falling back to the single calls where
// the pair declines, as the router does) give the bits of each channel run on its own.
TEST_P(DelayChannelStagesTest, PairEqualsEachChannelAlone) {
  const StagesCase& c = GetParam();
  BK::DelayChannel pairA = MakeChannel(c), pairB = MakeChannel(c);
  BK::DelayChannel aloneA = MakeChannel(c), aloneB = MakeChannel(c);
  ASSERT_TRUE(BK::DelayChannel::SameSettings(pairA, pairB));
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> noise(-1.5, 1.5);
  RunApart(c, pairA, aloneA, generator);  // only the left lane is driven apart
  int declined = 0;
  for (int i = 0; i < 4000; ++i) {
    double xa = noise(generator);
    double xb = noise(generator);
    if (c.specials && i == 500) xa = kNaN;
    if (c.specials && i == 1200) xb = -kInf;
    if (c.specials && i >= 2000 && i < 2010) (i % 2 ? xa : xb) = 1e308;
    SCOPED_TRACE("frame " + std::to_string(i));
    BK::DelayChannel::Stages a, b;
    if (!BK::DelayChannel::FeedbackAndOutputPair(pairA, pairB, BK::DoublePair{xa, xb}, a, b)) {
      ++declined;
      a = pairA.FeedbackAndOutput(xa);
      b = pairB.FeedbackAndOutput(xb);
    }
    const BK::DelayChannel::Stages expectedA = aloneA.FeedbackAndOutput(xa);
    const BK::DelayChannel::Stages expectedB = aloneB.FeedbackAndOutput(xb);
    ASSERT_EQ(std::bit_cast<uint64_t>(a.feedback), std::bit_cast<uint64_t>(expectedA.feedback));
    ASSERT_EQ(std::bit_cast<uint64_t>(a.output), std::bit_cast<uint64_t>(expectedA.output));
    ASSERT_EQ(std::bit_cast<uint64_t>(b.feedback), std::bit_cast<uint64_t>(expectedB.feedback));
    ASSERT_EQ(std::bit_cast<uint64_t>(b.output), std::bit_cast<uint64_t>(expectedB.output));
  }
  if (!c.specials && c.separateFrames == 0) {
    EXPECT_EQ(declined, 0);  // in step, the pair always runs
  }
}

// The pair held in registers over chunks of frames, with the drive after each chunk and the
// single calls where a step declines (as the router runs it), gives the bits of each channel run
// on its own.
TEST_P(DelayChannelStagesTest, PairLanesEqualEachChannelAlone) {
  const StagesCase& c = GetParam();
  BK::DelayChannel pairA = MakeChannel(c), pairB = MakeChannel(c);
  BK::DelayChannel aloneA = MakeChannel(c), aloneB = MakeChannel(c);
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> noise(-1.5, 1.5);
  RunApart(c, pairA, aloneA, generator);
  constexpr int kChunk = 61;
  for (int start = 0; start < 4000; start += kChunk) {
    BK::DoublePair x[kChunk], feedback[kChunk], output[kChunk];
    for (int k = 0; k < kChunk; ++k) {
      const int i = start + k;
      x[k] = BK::DoublePair{noise(generator), noise(generator)};
      if (c.specials && i == 500) x[k][0] = kNaN;
      if (c.specials && i == 1200) x[k][1] = -kInf;
      if (c.specials && i >= 2000 && i < 2010) x[k][i % 2] = 1e308;
    }
    BK::DelayChannel::PairLanes pair(pairA, pairB);
    int undriven = 0;
    for (int k = 0; k < kChunk; ++k) {
      if (pair.Ready() && pair.Step(x[k], feedback[k], output[k])) continue;
      pair.Store();
      pair.Drive(output + undriven, k - undriven);
      const BK::DelayChannel::Stages a = pairA.FeedbackAndOutput(x[k][0]);
      const BK::DelayChannel::Stages b = pairB.FeedbackAndOutput(x[k][1]);
      feedback[k] = BK::DoublePair{a.feedback, b.feedback};
      output[k] = BK::DoublePair{a.output, b.output};
      undriven = k + 1;
      pair.Load();
    }
    pair.Store();
    pair.Drive(output + undriven, kChunk - undriven);
    for (int k = 0; k < kChunk; ++k) {
      SCOPED_TRACE("frame " + std::to_string(start + k));
      const BK::DelayChannel::Stages expectedA = aloneA.FeedbackAndOutput(x[k][0]);
      const BK::DelayChannel::Stages expectedB = aloneB.FeedbackAndOutput(x[k][1]);
      ASSERT_EQ(std::bit_cast<uint64_t>(feedback[k][0]), std::bit_cast<uint64_t>(expectedA.feedback));
      ASSERT_EQ(std::bit_cast<uint64_t>(output[k][0]), std::bit_cast<uint64_t>(expectedA.output));
      ASSERT_EQ(std::bit_cast<uint64_t>(feedback[k][1]), std::bit_cast<uint64_t>(expectedB.feedback));
      ASSERT_EQ(std::bit_cast<uint64_t>(output[k][1]), std::bit_cast<uint64_t>(expectedB.output));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DelayChannelStagesTest, ::testing::ValuesIn(kStagesCases),
                         [](const ::testing::TestParamInfo<StagesCase>& info) { return std::string(info.param.name); });

}  // namespace
