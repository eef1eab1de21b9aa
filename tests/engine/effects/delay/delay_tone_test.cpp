// Corner frequencies of the tone filters that "Delay Tone" sets, measured on a delayed sine.
// Each filter is 6 dB down at its corner and the pass band gain of the pass is 2, so the echo of
// a sine at a corner has the input's own level, and twice that in the pass band.
#include <gtest/gtest.h>

#include <string>

#include "engine/effects/delay/bk_delay.h"
#include "tests/engine/effects/delay/delay_test_rig.h"

namespace {

struct ToneCase {
  const char* name;
  double rate;
  double tone;
  double hz;    // a whole number of cycles fits one second
  double gain;  // expected echo level / input level
};

const ToneCase kToneCases[] = {
    {"DarkestLowPass800", 48000, -100, 800, 1.0},
    {"DefaultToneLowPass18080", 48000, -10, 18080, 1.0},
    {"MiddleLowPass20000", 48000, 0, 20000, 1.0},
    {"MiddleHighPass20", 48000, 0, 20, 1.0},
    {"HalfThinHighPass1010", 48000, 50, 1010, 1.0},
    {"ThinnestHighPass2000", 48000, 100, 2000, 1.0},
    {"LowPass20000At44k1", 44100, 0, 20000, 1.0},
    {"PassBand", 48000, 0, 1000, 2.0},
    // Two coincident poles: 1 / (1 + W^2) with W = tan(pi 8000 / fs) / tan(pi 800 / fs) = 11.0.
    {"DarkStopBand", 48000, -100, 8000, 0.0163},
};

class ToneCornerTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneCornerTest, EchoLevelAtFrequency) {
  const ToneCase& c = GetParam();
  BK::BKDelay delay;
  delay_test::Prepare(delay, c.rate, 2, 10.0, 10.0, true, 0.0);
  delay.SetTone(c.tone);
  delay.Reset();

  const double amplitude = 0.01;  // small enough that the compressor's tanh is linear
  const size_t second = static_cast<size_t>(c.rate);
  const size_t length = second + second / 2;
  const std::vector<double> input = delay_test::Sine(length, c.hz, c.rate, amplitude);
  const delay_test::Stereo out = delay_test::Run(delay, input, input);

  const double gain = delay_test::AmplitudeAt(out.left, c.hz, c.rate, second / 2, length) / amplitude;
  EXPECT_NEAR(gain, c.gain, 0.01 * c.gain + 0.002);
}

INSTANTIATE_TEST_SUITE_P(Tone, ToneCornerTest, ::testing::ValuesIn(kToneCases),
                         [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

}  // namespace
