#pragma once

#include <cmath>

namespace BK {

// One tempo division: its length in beats (quarter notes) and the text the parameter displays.
struct SyncDivision {
  float beats;
  const char* label;
};

inline constexpr int kNumSyncDivisions = 12;

// The tempo divisions shared by the synced delay times and the parameter display texts, shortest
// first. The triplet lengths are the stored decimals 0.1667, 0.333 and 0.667, not exact thirds.
inline constexpr SyncDivision kSyncDivisions[kNumSyncDivisions] = {
    {0.125f, "1/32"}, {0.1667f, "1/16T"}, {0.25f, "1/16"}, {0.333f, "1/8T"}, {0.375f, "3/32"}, {0.5f, "1/8"},
    {0.667f, "1/4T"}, {0.75f, "3/16"},    {1.0f, "1/4"},   {1.5f, "3/8"},    {2.0f, "1/2"},    {4.0f, "1/1"},
};

// The division a normalised control position x selects: min(x, 1) * 11 rounded to the nearest
// index (halves away from zero); x below 0, and NaN, give the first division.
inline int SyncDivisionIndex(float x) {
  if (!(x > 0.0f)) return 0;
  const float scaled = (x < 1.0f ? x : 1.0f) * static_cast<float>(kNumSyncDivisions - 1);
  const int index = static_cast<int>(std::round(scaled));
  return index < 0 ? 0 : (index > kNumSyncDivisions - 1 ? kNumSyncDivisions - 1 : index);
}

}  // namespace BK
