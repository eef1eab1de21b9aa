// A cleared network sounds exactly like a new one: the rings are not zeroed at the clear but just
// before each read could reach what they held, so a network cleared after a long loud run must
// give the same bits as one that never ran, through room changes and a moving detune.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/effects/reverb/fdn/reverb_algo.h"
#include "tests/support/bit_compare.h"

namespace fdn {
namespace {

constexpr size_t kBlock = 128;

void SetRoom(ReverbAlgo& a, double roomMs, double decaySeconds) {
  for (auto [record, value] :
       {std::pair{&a.mRoomMs, roomMs}, std::pair{&a.mDecaySeconds, decaySeconds}, std::pair{&a.mDetuneRate, 14.0},
        std::pair{&a.mDryGain, 0.0}, std::pair{&a.mWetGain, 1.0}}) {
    record->value = value;
    record->from = record->to;
    record->to = value;
  }
}

std::unique_ptr<ReverbAlgo> Configured(double rate) {
  auto algo = std::make_unique<ReverbAlgo>();
  fxblock::Config config;
  config.sampleRate = rate;
  config.maxBlockLength = kBlock;
  algo->configureEffect(config);
  SetRoom(*algo, 200.0, 8.0);
  SetRoom(*algo, 200.0, 8.0);
  algo->reset();
  return algo;
}

// Runs `blocks` blocks of noise at `level` (a room change to 20 ms with a transition at block
// `changeAt`), appending the output.
void RunNoise(ReverbAlgo& a, int blocks, float level, int changeAt, uint32_t seed, std::vector<float>* output) {
  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  const float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  uint32_t noise = seed;
  for (int b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < kBlock; ++i) {
      const float u = tolvane::test::NextNoise(noise);
      inL[i] = b < 8 ? level * u : 0.0f;
      inR[i] = b < 8 ? level * 0.5f * u : 0.0f;
    }
    bool relayout = b == 0;
    double step = 0.0;
    if (b == changeAt) {
      SetRoom(a, 20.0, 1.0);
      relayout = true;
    }
    if (b >= changeAt && b < changeAt + 4) step = 0.25 / static_cast<double>(kBlock);
    a.process(in, out, kBlock, (b - changeAt) * 0.25 * (b >= changeAt && b < changeAt + 4), step, relayout);
    if (output) {
      output->insert(output->end(), outL.begin(), outL.end());
      output->insert(output->end(), outR.begin(), outR.end());
    }
  }
}

TEST(MistyRingClear, ClearedNetworkMatchesANewOneBitForBit) {
  for (const double rate : {22050.0, 48000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    // Long enough for every ring to go round more than once after the clear.
    const int blocks = static_cast<int>(0.6 * rate / kBlock);
    auto used = Configured(rate);
    RunNoise(*used, blocks, 4.0f, blocks, 11, nullptr);  // a loud run filling every ring
    used->reset();
    SetRoom(*used, 200.0, 8.0);
    SetRoom(*used, 200.0, 8.0);
    auto fresh = Configured(rate);

    std::vector<float> mine, theirs;
    RunNoise(*used, blocks, 0.5f, blocks / 3, 29, &mine);
    RunNoise(*fresh, blocks, 0.5f, blocks / 3, 29, &theirs);
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_TRUE(tolvane::test::SameSamples(mine.data(), theirs.data(), mine.size()));
  }
}

}  // namespace
}  // namespace fdn
