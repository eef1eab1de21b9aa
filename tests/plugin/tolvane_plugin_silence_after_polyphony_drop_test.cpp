// A voice that has played a chord on every one of its voices, had its polyphony lowered while the
// chord still sounded, and fallen silent, stays silent when the polyphony goes back up with no key
// held: the voices (or chord groups) that stopped running hold nothing that rings again, and the
// voice comes to rest. Beside it, the same chord with the polyphony left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "plugin/tolvane_param_ids.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace tolvane::test {
namespace {

constexpr int kChord[] = {48, 52, 55, 60};
constexpr double kLongestWait = 60.0;

struct Row {
  int model;
  int polyphonyChoice;  // "1", "2", "4": the polyphony the chord is played with, and comes back to
  int loweredChoice;    // the polyphony while the chord dies away
  double rate;
};

const char* const kPolyphony[] = {"1", "2", "4"};

std::string RowName(const Row& row) {
  char text[96];
  std::snprintf(text, sizeof text, "model %d, polyphony %s to %s and back, %g kHz", row.model,
                kPolyphony[row.polyphonyChoice], kPolyphony[row.loweredChoice], row.rate / 1000.0);
  return text;
}

struct Outcome {
  double chordPeak = 0.0;
  bool restedBeforeTheRise = false;
  double secondsToRest = 0.0;
  double peakAfterTheRise = 0.0;
  bool restsAtTheEnd = false;
};

// A chord of one note per voice, struck together, held for a moment and released; the polyphony
// lowered at once (with `lower`); silence until the voice rests; then the polyphony set back to
// the chord's with no key.
Outcome Play(const Row& row, bool lower) {
  auto plugin = MakeDryTolvane(row.rate, row.model, row.polyphonyChoice);
  const auto frames = [&](double seconds) { return static_cast<int>(std::lround(seconds * row.rate)); };

  Outcome outcome;
  const int voices = VoicesOfPolyphonyChoice(row.polyphonyChoice);
  for (int v = 0; v < voices; ++v) plugin->ProcessMidiMsg(NoteOn(kChord[v], 110));
  {
    std::vector<float> left, right;
    Render(*plugin, frames(0.1), &left, &right);
    outcome.chordPeak = StereoPeak(left, right);
  }
  for (int v = 0; v < voices; ++v) plugin->ProcessMidiMsg(NoteOff(kChord[v]));
  Render(*plugin, frames(0.01));
  if (lower) SetParam(*plugin, kParamPolyphony, row.loweredChoice);

  // Until the voice rests and a tenth of a second of the output is exact zeros.
  const int block = frames(0.1);
  for (int waited = 0; waited < frames(kLongestWait) && !outcome.restedBeforeTheRise; waited += block) {
    std::vector<float> left, right;
    Render(*plugin, block, &left, &right);
    outcome.restedBeforeTheRise = plugin->Voice().resting() && StereoPeak(left, right) == 0.0;
    outcome.secondsToRest = static_cast<double>(waited + block) / row.rate;
  }
  SetParam(*plugin, kParamPolyphony, row.polyphonyChoice);
  std::vector<float> left, right;
  Render(*plugin, frames(2.0), &left, &right);
  outcome.peakAfterTheRise = StereoPeak(left, right);
  outcome.restsAtTheEnd = plugin->Voice().resting();
  return outcome;
}

double Dbfs(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -INFINITY; }

class SilenceAfterPolyphonyDrop : public ::testing::TestWithParam<Row> {};

TEST_P(SilenceAfterPolyphonyDrop, StaysSilentWhenThePolyphonyComesBack) {
  const Row& row = GetParam();
  ForEachVectorWidth([&](BK::VectorWidth width) {
    for (const bool lower : {true, false}) {
      SCOPED_TRACE(lower ? "polyphony lowered" : "polyphony left alone");
      const Outcome outcome = Play(row, lower);
      std::printf("%s, %s, %s: chord %.1f dBFS, %s after %.1f s, peak after the rise %.1f dBFS\n",
                  RowName(row).c_str(), VectorWidthName(width), lower ? "lowered" : "left alone",
                  Dbfs(outcome.chordPeak), outcome.restedBeforeTheRise ? "silent" : "never silent",
                  outcome.secondsToRest, Dbfs(outcome.peakAfterTheRise));
      EXPECT_GT(outcome.chordPeak, 0.01);
      EXPECT_TRUE(outcome.restedBeforeTheRise);
      EXPECT_EQ(outcome.peakAfterTheRise, 0.0);
      EXPECT_TRUE(outcome.restsAtTheEnd);
    }
  });
}

// Models whose voices come to rest at the default damping: modal, FM, and the string machine with
// an effect of each family (formant, reverb, ensemble); each lowering of the polyphony.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const int model : {0, 3, 6, 8, 10}) {
    for (const auto& [from, to] : {std::pair{2, 0}, std::pair{2, 1}, std::pair{1, 0}}) {
      for (const double rate : {44100.0, 48000.0}) rows.push_back({model, from, to, rate});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, SilenceAfterPolyphonyDrop, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return TestName(RowName(info.param)); });

}  // namespace
}  // namespace tolvane::test
