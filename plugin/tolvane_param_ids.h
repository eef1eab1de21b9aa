#pragma once

// Indices of the instrument's 104 parameters. The index is a parameter's identity everywhere:
// the state chunk stores values in index order, factory presets hold one value per index,
// modulation destinations and editor controls name parameters by index.
enum ETolvaneParam : int {
  kParamModel = 0,
  kParamPolyphony = 1,
  kParamFrequency = 2,
  kParamStructure = 3,
  kParamBrightness = 4,
  kParamDamping = 5,
  kParamPosition = 6,
  kParamChord = 7,
  kParamFM = 8,
  kParamInternalExciter = 9,
  kParamInputMix = 10,
  kParamLevel = 11,
  kParamStereoWidth = 12,
  kParamFriction = 13,
  kParamImpactHardness = 14,
  kParamStructureEnvelope = 15,
  kParamDelayTimeL = 16,
  kParamDelayTimeR = 17,
  kParamDelayFeedback = 18,
  kParamDelayTone = 19,
  kParamDelaySaturation = 20,
  kParamDelayStereo = 21,
  kParamDelayMix = 22,
  kParamReverbSize = 23,
  kParamReverbDamping = 24,
  kParamReverbPreDelay = 25,
  kParamReverbTone = 26,
  kParamReverbWidth = 27,
  kParamReverbModulation = 28,
  kParamReverbMix = 29,
  kParamReverbMode = 30,
  kParamReverbShimmer = 31,
  kParamReverbFreeze = 32,
  kParamModSlotFirst = 33,  // five blocks of kNumModSlotParams, see ModSlotParam()
  kParamDelaySync = 93,
  kParamDelayLoop = 94,
  kParamDelayMode = 95,
  kParamModLFOSyncFirst = 96,  // five LFO Sync switches, one per slot, see ModLFOSyncParam()
  kParamExciterMode = 101,
  kParamDelayLinkLR = 102,
  kParamDelayModMode = 103,
  kNumTolvaneParams = 104
};

// Position of a parameter inside one modulation slot's block.
enum EModSlotParam : int {
  kModSource = 0,
  kModDest = 1,
  kModAmount = 2,
  kModCurve = 3,
  kModLFORate = 4,
  kModLFOShape = 5,
  kModLFODepth = 6,
  kModLFORetrigger = 7,
  kModEnvA = 8,
  kModEnvD = 9,
  kModEnvS = 10,
  kModEnvR = 11,
  kNumModSlotParams = 12
};

inline constexpr int kNumModSlots = 5;

// Index of parameter `offset` (EModSlotParam) of modulation slot 0..4.
constexpr int ModSlotParam(int slot, int offset) { return kParamModSlotFirst + kNumModSlotParams * slot + offset; }

// Index of the tempo-sync switch of modulation slot 0..4's LFO; it lies outside the slot's block.
constexpr int ModLFOSyncParam(int slot) { return kParamModLFOSyncFirst + slot; }
