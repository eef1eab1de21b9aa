#pragma once

#include <array>
#include <cstddef>

#include "plugin/model_tables.h"
#include "plugin/tolvane_param_ids.h"

// The definition of every parameter: name, kind, default, range, step, label and how its value
// is shown. It is the single source of the defaults: the plug-in's parameters are initialised
// from it (InitTolvaneParams) and the factory presets start from it, so the two cannot disagree.
// The table is a compile-time constant, readable before main and before any plug-in exists.

enum class TolvaneParamKind {
  kBool,    // 0..1, step 1, texts "off" and "on"
  kEnum,    // 0..n - 1, step 1, one display text per value
  kInt,     // step 1, shown as a whole number
  kDouble,  // not stepped; the step only sets the decimals shown
};

// The display function of a double parameter; kNone shows the number (or a display text).
enum class TolvaneParamDisplay {
  kNone,
  kPitchAsNote,  // "Frequency"
  kPercent,      // "Structure"
  kDelayTime,    // "Delay Time L/R", follows Delay Sync
  kLFORate,      // each slot's "LFO Rate", follows that slot's LFO Sync switch
};

struct TolvaneParamSpec {
  // The parameter's name. For the parameters of a modulation slot's block (modSlot >= 0) it is a
  // format whose %s is replaced by the slot name; TolvaneParamName() gives the finished name.
  const char* name = "";
  TolvaneParamKind kind = TolvaneParamKind::kDouble;
  double defaultValue = 0.0;
  double minValue = 0.0;
  double maxValue = 1.0;
  double step = 1.0;
  const char* label = "";
  const char* const* texts = nullptr;  // enum: the display texts of 0..numTexts - 1
  int numTexts = 0;
  TolvaneParamDisplay display = TolvaneParamDisplay::kNone;
  int modSlot = -1;  // 0..4 for the parameters of a slot's block, else -1
};

namespace tolvane_param_table_detail {

inline constexpr const char* kPolyphonyTexts[] = {"1", "2", "4"};
inline constexpr const char* kReverbModeTexts[] = {"Misty", "Cloudy", "Stormy"};
inline constexpr const char* kDelayModeTexts[] = {"Dual", "PingPong", "Single", "Cascade"};
inline constexpr const char* kModSourceTexts[] = {"Off", "LFO", "Envelope", "Macro", "Velocity", "Pressure"};
inline constexpr const char* kModCurveTexts[] = {"Linear",        "Exponential", "Logarithmic", "S-Curve", "Stepped",
                                                 "Random Smooth", "Threshold",   "Inverted",    "Bipolar"};
inline constexpr const char* kLFOShapeTexts[] = {"Sine", "Triangle", "Saw", "Square", "Random", "S&H"};

inline constexpr auto kModelTexts = [] {
  std::array<const char*, kNumModels> texts{};
  for (int i = 0; i < kNumModels; ++i) texts[static_cast<std::size_t>(i)] = kModelTable[i].name;
  return texts;
}();

// The double nearest to 1/12: one semitone of the "Frequency" parameter, in octaves.
inline constexpr double kSemitoneInOctaves = 1.0 / 12.0;

constexpr TolvaneParamSpec Bool(const char* name, bool defaultOn) {
  TolvaneParamSpec spec;
  spec.name = name;
  spec.kind = TolvaneParamKind::kBool;
  spec.defaultValue = defaultOn ? 1.0 : 0.0;
  return spec;
}

constexpr TolvaneParamSpec Enum(const char* name, int defaultValue, const char* const* texts, int numTexts) {
  TolvaneParamSpec spec;
  spec.name = name;
  spec.kind = TolvaneParamKind::kEnum;
  spec.defaultValue = defaultValue;
  spec.maxValue = numTexts - 1;
  spec.texts = texts;
  spec.numTexts = numTexts;
  return spec;
}

template <std::size_t N>
constexpr TolvaneParamSpec Enum(const char* name, int defaultValue, const char* const (&texts)[N]) {
  return Enum(name, defaultValue, texts, static_cast<int>(N));
}

constexpr TolvaneParamSpec Int(const char* name, int defaultValue, int minValue, int maxValue) {
  TolvaneParamSpec spec;
  spec.name = name;
  spec.kind = TolvaneParamKind::kInt;
  spec.defaultValue = defaultValue;
  spec.minValue = minValue;
  spec.maxValue = maxValue;
  return spec;
}

constexpr TolvaneParamSpec Double(const char* name, double defaultValue, double minValue, double maxValue, double step,
                                  const char* label = "", TolvaneParamDisplay display = TolvaneParamDisplay::kNone) {
  TolvaneParamSpec spec;
  spec.name = name;
  spec.kind = TolvaneParamKind::kDouble;
  spec.defaultValue = defaultValue;
  spec.minValue = minValue;
  spec.maxValue = maxValue;
  spec.step = step;
  spec.label = label;
  spec.display = display;
  return spec;
}

// One modulation slot's block; the names are formats for the slot name.
inline constexpr TolvaneParamSpec kModSlotTemplate[kNumModSlotParams] = {
    Enum("%s Source", 0, kModSourceTexts),
    Int("%s Dest", -1, -1, kNumTolvaneParams - 1),  // -1: no destination
    Double("%s Amount", 0.0, -1.0, 1.0, 0.01),
    Enum("%s Curve", 0, kModCurveTexts),
    Double("%s LFO Rate", 1.0, 0.01, 3.0, 0.01, "Hz", TolvaneParamDisplay::kLFORate),
    Enum("%s LFO Shape", 0, kLFOShapeTexts),
    Double("%s LFO Depth", 1.0, 0.0, 1.0, 0.01),
    Bool("%s LFO Retrigger", false),
    Double("%s Env A", 0.01, 0.001, 10.0, 0.001, "s"),
    Double("%s Env D", 0.3, 0.001, 10.0, 0.001, "s"),
    Double("%s Env S", 0.6, 0.0, 1.0, 0.01),
    Double("%s Env R", 0.25, 0.001, 10.0, 0.001, "s"),
};

constexpr std::array<TolvaneParamSpec, kNumTolvaneParams> BuildParamSpecs() {
  using D = TolvaneParamDisplay;
  std::array<TolvaneParamSpec, kNumTolvaneParams> s{};
  s[kParamModel] = Enum("Model", 0, kModelTexts.data(), kNumModels);
  s[kParamPolyphony] = Enum("Polyphony", 0, kPolyphonyTexts);
  s[kParamFrequency] = Double("Frequency", 0.0, -4.0, 4.0, kSemitoneInOctaves, "", D::kPitchAsNote);
  s[kParamStructure] = Double("Structure", 0.5, 0.0, 1.0, 0.001, "", D::kPercent);
  s[kParamBrightness] = Double("Brightness", 0.5, 0.0, 1.0, 0.001);
  s[kParamDamping] = Double("Damping", 0.5, 0.0, 1.0, 0.001);
  s[kParamPosition] = Double("Position", 0.5, 0.0, 1.0, 0.001);
  s[kParamChord] = Enum("Chord", 0, kChordNames, kNumChords);
  s[kParamFM] = Double("FM", 0.5, 0.0, 1.0, 0.001);
  s[kParamInternalExciter] = Bool("Internal Exciter", true);
  s[kParamInputMix] = Double("Input Mix", 0.5, 0.0, 1.0, 0.001);
  s[kParamLevel] = Double("Level", 0.8, 0.0, 1.0, 0.001);
  s[kParamStereoWidth] = Double("Stereo Width", 1.0, 0.0, 1.0, 0.001);
  s[kParamFriction] = Double("Friction", 0.0, 0.0, 1.0, 0.001);
  s[kParamImpactHardness] = Double("Impact Hardness", 0.0, 0.0, 1.0, 0.001);
  s[kParamStructureEnvelope] = Double("Structure Envelope", 0.0, 0.0, 1.0, 0.001);
  s[kParamDelayTimeL] = Double("Delay Time L", 375.0, 1.0, 2000.0, 1.0, "ms", D::kDelayTime);
  s[kParamDelayTimeR] = Double("Delay Time R", 375.0, 1.0, 2000.0, 1.0, "ms", D::kDelayTime);
  s[kParamDelayFeedback] = Double("Delay Feedback", 35.0, 0.0, 110.0, 0.1, "%");
  s[kParamDelayTone] = Double("Delay Tone", -10.0, -100.0, 100.0, 1.0);
  s[kParamDelaySaturation] = Double("Delay Saturation", 0.0, 0.0, 100.0, 0.1, "%");
  s[kParamDelayStereo] = Double("Delay Stereo", 50.0, 0.0, 100.0, 0.1, "%");
  s[kParamDelayMix] = Double("Delay Mix", 0.0, 0.0, 100.0, 0.1, "%");
  s[kParamReverbSize] = Double("Reverb Size", 0.4, 0.0, 1.0, 0.001);
  s[kParamReverbDamping] = Double("Reverb Damping", 0.5, 0.0, 1.0, 0.001);
  s[kParamReverbPreDelay] = Double("Reverb Pre-Delay", 20.0, 0.0, 200.0, 1.0, "ms");
  s[kParamReverbTone] = Double("Reverb Tone", 0.0, -100.0, 100.0, 1.0);
  s[kParamReverbWidth] = Double("Reverb Width", 0.8, 0.0, 1.0, 0.001);
  s[kParamReverbModulation] = Double("Reverb Modulation", 0.25, 0.0, 1.0, 0.001);
  s[kParamReverbMix] = Double("Reverb Mix", 0.0, 0.0, 100.0, 0.1, "%");
  s[kParamReverbMode] = Enum("Reverb Mode", 0, kReverbModeTexts);
  s[kParamReverbShimmer] = Double("Reverb Shimmer", 0.5, 0.0, 1.0, 0.001);
  s[kParamReverbFreeze] = Bool("Reverb Freeze", false);

  for (int slot = 0; slot < kNumModSlots; ++slot) {
    for (int offset = 0; offset < kNumModSlotParams; ++offset) {
      TolvaneParamSpec spec = kModSlotTemplate[offset];
      spec.modSlot = slot;
      s[static_cast<std::size_t>(ModSlotParam(slot, offset))] = spec;
    }
  }

  s[kParamDelaySync] = Bool("Delay Sync", false);
  s[kParamDelayLoop] = Bool("Delay Loop", false);
  s[kParamDelayMode] = Enum("Delay Mode", 1, kDelayModeTexts);  // "PingPong"
  s[ModLFOSyncParam(0)] = Bool("Mod 1 LFO Sync", false);
  s[ModLFOSyncParam(1)] = Bool("Mod 2 LFO Sync", false);
  s[ModLFOSyncParam(2)] = Bool("Mod 3 LFO Sync", false);
  s[ModLFOSyncParam(3)] = Bool("Mod 4 LFO Sync", false);
  s[ModLFOSyncParam(4)] = Bool("Mod 5 LFO Sync", false);
  s[kParamExciterMode] = Enum("Exciter Mode", 0, kExciterModeNames, kNumExciterModes);
  s[kParamDelayLinkLR] = Bool("Delay Link L/R", true);
  s[kParamDelayModMode] = Bool("Delay Mod Mode", false);
  return s;
}

}  // namespace tolvane_param_table_detail

inline constexpr std::array<TolvaneParamSpec, kNumTolvaneParams> kTolvaneParamSpecs =
    tolvane_param_table_detail::BuildParamSpecs();

// The default value of parameter index (0..103) in its own unit; 0 for any other index.
constexpr double TolvaneParamDefault(int index) {
  if (index < 0 || index >= kNumTolvaneParams) return 0.0;
  return kTolvaneParamSpecs[static_cast<std::size_t>(index)].defaultValue;
}
