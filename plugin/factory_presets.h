#pragma once

#include "plugin/tolvane_param_ids.h"

// One built-in preset: a complete sound with one value per parameter index, in the parameter's
// own unit (choice parameters hold the choice index, switches 0 or 1, times in milliseconds or
// seconds, percentages 0..100).
struct FactoryPreset {
  const char* name;      // shown in the preset strip and its menu
  const char* category;  // title of the menu group
  const char* tags;      // comma-separated keywords, no spaces
  const char* author;
  double values[kNumTolvaneParams];
};

inline constexpr int kNumFactoryPresets = 16;

// The sixteen factory presets in menu order. The table is constant-initialised: it is complete
// before main runs and before any plug-in exists, and read-only afterwards. Readers keep to
// indices 0..15.
extern const FactoryPreset kTolvaneFactoryPresets[kNumFactoryPresets];
