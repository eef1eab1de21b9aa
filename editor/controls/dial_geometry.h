#pragma once

#include <optional>
#include <string>

// Geometry shared by the two rotary knobs. A normalised value v sits at the angle
// DialAngle(v) = 2.356 + 4.712 v radians on a 270-degree dial that runs clockwise from the lower
// left (0) over the top (0.5) to the lower right (1); screen y grows downwards, so the point at
// angle a and distance d from the centre is (cx + d cos a, cy + d sin a).

inline constexpr float kDialStartAngle = 2.356f;  // the lower left, 3/4 pi to three decimals
inline constexpr float kDialSweep = 4.712f;       // 270 degrees, 3/2 pi to three decimals

float DialAngle(double normalized);

// The arc of a knob's modulation ring: dots at start + (i / steps) span, i = 0..steps.
struct DialArc {
  float start = 0.0f;
  float span = 0.0f;
  int steps = 0;
};

// The ring that shows a modulation offset m added to the value v: from v towards v + m, limited to
// the dial's ends, with ten dots per radian and never fewer than three. None when |m| <= 0.001.
std::optional<DialArc> ModulationRingArc(double value, float modValue);

// How many of a track's dots are lit at value v: none up to 0.005, else trunc(trackDots v) + 1,
// so value 1 lights one dot beyond the last unlit track position, at the end angle.
int LitTrackDots(double value, int trackDots);

// The caption as the small knob shows it: ASCII letters in capitals, every other byte unchanged.
std::string UpperCaseAscii(std::string text);
