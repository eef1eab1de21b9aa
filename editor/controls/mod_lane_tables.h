#pragma once

#include "engine/modulation/bk_mod_matrix.h"

// The fixed tables of the modulation lanes: the destinations a lane's destination menu offers,
// grouped in submenus, and the names of the sources and response curves, each indexed by the
// parameter's integer value.

struct ModDest {
  const char* name;  // menu text
  int paramIdx;      // value written to the lane's destination parameter
};

struct ModDestCategory {
  const char* name;  // submenu title
  const ModDest* dests;
  int numDests;
};

inline constexpr int kNumModDestCategories = 5;
extern const ModDestCategory kTolvaneDestCategories[kNumModDestCategories];

// A lane's source is the integer value of its Source parameter, named as the modulation matrix
// names it: BK::BKModMatrix::kOff, kLFO, kEnvelope, kMacro, kVelocity, kPressure.
using ModSource = BK::BKModMatrix::Source;
inline constexpr int kNumModSources = BK::BKModMatrix::kPressure + 1;
extern const char* const kModSourceNames[kNumModSources];

// The sources whose lanes show a detail area (the LFO, envelope or macro settings); the lanes of
// the others are short.
constexpr bool ModSourceHasDetail(int source) {
  return source == BK::BKModMatrix::kLFO || source == BK::BKModMatrix::kEnvelope || source == BK::BKModMatrix::kMacro;
}

inline constexpr int kNumModCurves = 9;
extern const char* const kModCurveNames[kNumModCurves];

inline constexpr int kNumLFOShapes = 6;

// The menu text of a destination: the first entry of the categories whose paramIdx is dest, or
// null when no category lists it.
const char* ModDestName(const ModDestCategory* categories, int numCategories, int dest);
