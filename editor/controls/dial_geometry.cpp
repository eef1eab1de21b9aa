#include "editor/controls/dial_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Offsets of at most this size draw no ring.
constexpr float kModRingThreshold = 0.001f;
// Dots per radian of ring, and the fewest steps between dots (three dots).
constexpr float kRingDotsPerRadian = 10.0f;
constexpr int kMinRingSteps = 2;
constexpr int kMinRingStepsKept = 3;
// Values at or below this light no track dot.
constexpr double kLitTrackThreshold = 0.005;

}  // namespace

float DialAngle(double normalized) { return kDialStartAngle + kDialSweep * static_cast<float>(normalized); }

std::optional<DialArc> ModulationRingArc(double value, float modValue) {
  if (!(std::fabs(modValue) > kModRingThreshold)) return std::nullopt;
  const double from = modValue >= 0.0f ? value : std::max(value + modValue, 0.0);
  const double to = modValue >= 0.0f ? std::min(value + modValue, 1.0) : value;
  DialArc arc;
  arc.start = DialAngle(from);
  arc.span = DialAngle(to) - arc.start;
  arc.steps = static_cast<int>(kRingDotsPerRadian * arc.span);
  if (arc.steps < kMinRingStepsKept) arc.steps = kMinRingSteps;
  return arc;
}

int LitTrackDots(double value, int trackDots) {
  if (!(value > kLitTrackThreshold)) return 0;
  return static_cast<int>(trackDots * std::min(value, 1.0)) + 1;
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
