/*
 * Checks how the plug-in treats sample rates from the host. A rate that is not finite or lies
 * outside the listed device rates (such as 7999 or 768001 Hz) is refused at reset: one line on
 * stderr names the sample rate, and the last accepted rate is kept. A plug-in that never had a
 * working rate runs at 48 kHz, and each listed device rate is taken without a word. Every case
 * then plays a note to show the engine still sounds.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/audio_analysis.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOn;
using tolvane::test::Render;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plays a note for a fifth of a second and returns the left channel.
std::vector<float> PlayNote(TolvanePlugin& plugin) {
  plugin.ProcessMidiMsg(NoteOn(69, 100));
  std::vector<float> left;
  // The length is a fifth of the rate in use, so 44100 Hz gives 8820 frames and the note always
  // lasts 0.2 s.
  Render(plugin, static_cast<int>(plugin.GetSampleRate() / 5), &left);
  return left;
}

// A reset at a rate no device runs at keeps the last working rate, says so once and plays on.
TEST(TolvanePluginSampleRate, UnsupportedRatesKeepTheLastWorkingRate) {
  const double bad[] = {-48000.0, 0.0, kNaN, kInf, -kInf, 1.0, 7999.0, 768001.0, 10e6, 1e300};
  for (const double rate : bad) {
    SCOPED_TRACE(testing::Message() << "rate " << rate);
    const auto plugin = MakeTolvane(44100.0);
    // The rate is checked at the reset, so stderr is captured around OnReset alone.
    plugin->SetSampleRate(rate);
    testing::internal::CaptureStderr();
    plugin->OnReset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plugin->GetSampleRate(), 44100.0);
    EXPECT_NE(said.find("sample rate"), std::string::npos) << said;
    // The only newline is the last character, so the warning is exactly one line.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line
    const std::vector<float> out = PlayNote(*plugin);
    EXPECT_TRUE(tolvane::test::AllFinite(out));
    EXPECT_GT(tolvane::test::PeakAbs(out), 1e-3);
  }
}

TEST(TolvanePluginSampleRate, BeforeTheFirstWorkingRateTheEngineRunsAt48kHz) {
  for (const double rate : {kNaN, -1.0, 1e9}) {
    SCOPED_TRACE(testing::Message() << "rate " << rate);
    testing::internal::CaptureStderr();
    const auto plugin = MakeTolvane(rate);
    // The warning the constructor prints is captured and dropped.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(plugin->GetSampleRate(), 48000.0);
    EXPECT_GT(tolvane::test::PeakAbs(PlayNote(*plugin)), 1e-3);
  }
}

TEST(TolvanePluginSampleRate, EveryDeviceRateIsAcceptedSilently) {
  for (const double rate : {8000.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
    SCOPED_TRACE(testing::Message() << "rate " << rate);
    testing::internal::CaptureStderr();
    const auto plugin = MakeTolvane(rate);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plugin->GetSampleRate(), rate);
    EXPECT_GT(tolvane::test::PeakAbs(PlayNote(*plugin)), 1e-3);
  }
}

}  // namespace
