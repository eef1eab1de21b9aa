/*
 * Helpers that map between entry indices, plain and normalised values, and horizontal positions
 * for the editor's enumerated controls.
 */
#include "editor/controls/enum_choice.h"

#include <algorithm>
#include <cmath>

#include "frame/param.h"

int EntryOfValue(double plainValue, int count) {
  if (count < 1 || std::isnan(plainValue)) return 0;
  // Clamps before rounding: with count 5, a plain value of 7.3 becomes entry 4 and -0.4 becomes
  // entry 0.
  const double rounded = std::round(std::clamp(plainValue, 0.0, static_cast<double>(count - 1)));
  return static_cast<int>(rounded);
}

int WrappedEntry(int current, int count, bool up) {
  if (count < 1) return 0;
  const int next = up ? current + 1 : current - 1;
  if (next < 0) return count - 1;
  if (next >= count) return 0;
  return next;
}

double EntryToNormalized(int entry, int count) {
  if (count < 2) return 0.0;
  return static_cast<double>(entry) / static_cast<double>(count - 1);
}

int EntryUnder(float x, float left, float partWidth, int count) {
  if (count < 1 || !(partWidth > 0.0f)) return 0;
  const float position = (x - left) / partWidth;
  // The negated test also sends a NaN position to entry 0 instead of into the integer cast.
  if (!(position > 0.0f)) return 0;
  return static_cast<int>(std::min(position, static_cast<float>(count - 1)));
}

void CurrentDisplayText(const frame::Param* param, std::string& text) {
  text.clear();
  if (param) param->GetDisplay(text, true);
}
