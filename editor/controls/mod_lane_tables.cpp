/*
 * Defines the menu tables: per-category destination arrays of the plug-in's parameters, the five
 * categories that wrap them, the source and curve name arrays, and the reverse lookup from a
 * parameter index to its menu text.
 */
#include "editor/controls/mod_lane_tables.h"

#include "plugin/tolvane_param_ids.h"

namespace {

constexpr ModDest kTolvanePitchDests[] = {{"Frequency", kParamFrequency}};
constexpr ModDest kTolvaneTimbreDests[] = {
    {"Brightness", kParamBrightness}, {"Damping", kParamDamping}, {"Position", kParamPosition}};
constexpr ModDest kTolvaneAmplitudeDests[] = {{"Level", kParamLevel}};
constexpr ModDest kTolvaneSpatialDests[] = {
    {"Stereo Width", kParamStereoWidth}, {"Delay Mix", kParamDelayMix}, {"Reverb Mix", kParamReverbMix}};
constexpr ModDest kTolvaneEngineDests[] = {{"Structure", kParamStructure},
                                           {"FM", kParamFM},
                                           {"Friction", kParamFriction},
                                           {"Impact Hardness", kParamImpactHardness},
                                           {"Structure Env", kParamStructureEnvelope}};

// N is deduced from the array reference, so a category's count always matches its array and cannot
// drift when entries are added or removed.
template <int N>
constexpr ModDestCategory Category(const char* name, const ModDest (&dests)[N]) {
  return {name, dests, N};
}

}  // namespace

const ModDestCategory kTolvaneDestCategories[kNumModDestCategories] = {
    Category("Pitch", kTolvanePitchDests),         Category("Timbre", kTolvaneTimbreDests),
    Category("Amplitude", kTolvaneAmplitudeDests), Category("Spatial", kTolvaneSpatialDests),
    Category("Engine", kTolvaneEngineDests),
};

// Indexed by the Source value, so the order must follow BKModMatrix from kOff to kPressure.
const char* const kModSourceNames[kNumModSources] = {"Off", "LFO", "Envelope", "Macro", "Velocity", "Pressure"};

const char* const kModCurveNames[kNumModCurves] = {"Linear",        "Exponential", "Logarithmic", "S-Curve", "Stepped",
                                                   "Random Smooth", "Threshold",   "Inverted",    "Bipolar"};

// A linear scan, category by category, in table order; when two entries share a paramIdx the
// earlier one wins.
const char* ModDestName(const ModDestCategory* categories, int numCategories, int dest) {
  // A null categories pointer, or numCategories of zero or less, ends the loop at once and yields
  // null.
  for (int c = 0; categories && c < numCategories; ++c) {
    for (int d = 0; d < categories[c].numDests; ++d) {
      if (categories[c].dests[d].paramIdx == dest) return categories[c].dests[d].name;
    }
  }
  return nullptr;
}
