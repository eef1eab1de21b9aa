// A voice that has played a high note after a low one, and has fallen silent, stays silent when the
// pitch is brought down with no key held: nothing of the low note waits above the top of the band
// to ring again, and the voice comes to rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/tolvane_param_ids.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace tolvane::test {
namespace {

constexpr int kLowNote = 36;    // C2
constexpr int kHighNote = 120;  // C9: its upper partials lie above the band at every rate
constexpr double kLongestWait = 60.0;
constexpr double kFrequencyDown = -3.0;  // octaves

struct Row {
  int model;
  int polyphonyChoice;  // "1", "2", "4"
  double rate;
};

std::string RowName(const Row& row) {
  static const char* const kPolyphony[] = {"1", "2", "4"};
  char text[96];
  std::snprintf(text, sizeof text, "model %d, polyphony %s, %g kHz", row.model, kPolyphony[row.polyphonyChoice],
                row.rate / 1000.0);
  return text;
}

// What happened after the notes: whether the voice came to rest, the output's peak after the pitch
// went down, and whether the voice rested at the end.
struct Outcome {
  bool restedBeforeTheMove = false;
  double secondsToRest = 0.0;
  double peakAfterTheMove = 0.0;
  bool restsAtTheEnd = false;
};

// Every voice takes the low note (with `lowFirst`), then every voice the high note, each held for
// a moment and released; silence until the voice rests; then "Frequency" down with no key.
Outcome Play(const Row& row, bool lowFirst) {
  auto plugin = MakeDryTolvane(row.rate, row.model, row.polyphonyChoice);
  const auto frames = [&](double seconds) { return static_cast<int>(std::lround(seconds * row.rate)); };
  const int voices = VoicesOfPolyphonyChoice(row.polyphonyChoice);
  const auto strike = [&](int note) {
    for (int v = 0; v < voices; ++v) {
      plugin->ProcessMidiMsg(NoteOn(note, 110));
      Render(*plugin, frames(0.2));
      plugin->ProcessMidiMsg(NoteOff(note));
      Render(*plugin, frames(0.05));
    }
  };
  if (lowFirst) strike(kLowNote);
  strike(kHighNote);

  // Until the voice rests and a tenth of a second of the output is exact zeros (the output's DC
  // blocker lets its last trace go some seconds after the voice has stopped).
  Outcome outcome;
  const int block = frames(0.1);
  for (int waited = 0; waited < frames(kLongestWait) && !outcome.restedBeforeTheMove; waited += block) {
    std::vector<float> left, right;
    Render(*plugin, block, &left, &right);
    outcome.restedBeforeTheMove = plugin->Voice().resting() && StereoPeak(left, right) == 0.0;
    outcome.secondsToRest = static_cast<double>(waited + block) / row.rate;
  }
  SetParam(*plugin, kParamFrequency, kFrequencyDown);
  std::vector<float> left, right;
  Render(*plugin, frames(2.0), &left, &right);
  outcome.peakAfterTheMove = StereoPeak(left, right);
  outcome.restsAtTheEnd = plugin->Voice().resting();
  return outcome;
}

double Dbfs(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -INFINITY; }

class SilenceAfterHighNotes : public ::testing::TestWithParam<Row> {};

TEST_P(SilenceAfterHighNotes, StaysSilentWhenThePitchComesDown) {
  const Row& row = GetParam();
  ForEachVectorWidth([&](BK::VectorWidth width) {
    for (const bool lowFirst : {true, false}) {
      SCOPED_TRACE(lowFirst ? "low note, then high note" : "high note alone");
      const Outcome outcome = Play(row, lowFirst);
      std::printf("%s, %s, %s: %s after %.1f s, peak after the move %.1f dBFS\n", RowName(row).c_str(),
                  VectorWidthName(width), lowFirst ? "low then high" : "high alone",
                  outcome.restedBeforeTheMove ? "silent" : "never silent", outcome.secondsToRest,
                  Dbfs(outcome.peakAfterTheMove));
      EXPECT_TRUE(outcome.restedBeforeTheMove);
      EXPECT_EQ(outcome.peakAfterTheMove, 0.0);
      EXPECT_TRUE(outcome.restsAtTheEnd);
    }
  });
}

// Models whose voices come to rest at the default damping: modal, FM, and the string machine with
// an effect of each family (formant, reverb, ensemble).
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const int model : {0, 3, 6, 8, 10}) {
    for (const int polyphony : {0, 1, 2}) {
      for (const double rate : {44100.0, 48000.0, 96000.0}) rows.push_back({model, polyphony, rate});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, SilenceAfterHighNotes, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return TestName(RowName(info.param)); });

}  // namespace
}  // namespace tolvane::test
