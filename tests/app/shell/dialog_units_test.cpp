/*
 * Tests the mapping from dialog units to pixels: a scale, plus extra pixels added past the end of
 * any span whose scaled length is below its required pixels.
 */
#include "app/shell/dialog_units.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Span = shell::DialogUnitMap::Span;

TEST(DialogUnitMap, MovesCoordinatesOnlyPastASpanThatNeedsMoreRoom) {
  const struct {
    const char* name;
    std::vector<Span> spans;
    // Each pair is a dialog-unit coordinate and the pixel coordinate the map must give at scale
    // 1.5.
    std::vector<std::pair<double, double>> unitsToPixels;
  } cases[] = {
      {"everything fits: the scale alone",
       {{20, 58, 57}, {65, 105, 10}},
       {{0, 0}, {20, 30}, {58, 87}, {65, 97.5}, {200, 300}}},
      {"a label 23 px wider than its span pushes what follows",
       {{20, 58, 80}, {65, 105, 10}},
       {{10, 15}, {20, 30}, {40, 60}, {58, 110}, {60, 113}, {65, 120.5}, {105, 180.5}}},
      {"the wider of two spans ending together wins", {{0, 10, 30}, {5, 10, 40}}, {{5, 7.5}, {10, 47.5}, {12, 50.5}}},
      {"needs add up along a chain", {{0, 10, 30}, {10, 20, 30}, {5, 20, 40}}, {{10, 30}, {20, 60}, {30, 75}}},
      {"a span inside a wider one that needs more", {{0, 100, 100}, {10, 20, 40}}, {{20, 55}, {100, 175}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const shell::DialogUnitMap map(1.5, c.spans);
    for (const auto& [units, pixels] : c.unitsToPixels) EXPECT_DOUBLE_EQ(map(units), pixels) << "at " << units;
  }
}

// Forty overlapping spans from fixed arithmetic; each span must get its required pixels, and each
// half unit from -10 to 300 must still get at least 0.75 px, the scale alone, so the map never
// grows slower than 1.5 px a unit.
TEST(DialogUnitMap, KeepsEveryGapAtLeastScaledAndGivesEverySpanItsPixels) {
  std::vector<Span> spans;
  for (int i = 0; i < 40; ++i) {
    const double from = (i * 37) % 200;
    spans.push_back({from, from + 5 + (i * 13) % 60, (i * 29) % 120});
  }
  const shell::DialogUnitMap map(1.5, spans);
  for (const Span& s : spans) EXPECT_GE(map(s.to) - map(s.from), s.minPixels - 1e-9);
  for (double a = -10; a < 300; a += 0.5) EXPECT_GE(map(a + 0.5) - map(a), 0.75 - 1e-9) << a;
}

}  // namespace
