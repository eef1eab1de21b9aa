// Parameter values into the engine: OnReset, OnParamChange and SyncModLane.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/clamp.h"
#include "frame/param.h"
#include "plugin/model_tables.h"
#include "plugin/tolvane_plugin.h"

namespace {

using BK::Clamp;

// "Frequency" range, octaves.
constexpr float kFrequencyMin = -4.0f;
constexpr float kFrequencyMax = 4.0f;
constexpr float kSemitonesPerOctave = 12.0f;

// "on" for a switch value.
bool IsOn(double value) { return value >= 0.5; }

// Voice polyphony for the "Polyphony" choice: "1", "2", "4".
int PolyphonyForChoice(int choice) { return choice >= 2 ? 4 : (choice == 1 ? 2 : 1); }

// Exciter mode of the voice for an "Exciter Mode" choice: "External" (6), and anything outside
// the voice's modes, gives mode 0 with the internal exciter off.
constexpr int kExternalExciterChoice = 6;

int VoiceExciterMode(int choice) {
  return choice >= 0 && choice < Tolvane::TolvaneVoice::kNumExciterModes ? choice : 0;
}

}  // namespace

double TolvanePlugin::ParamValue(int paramIdx) const { return GetParam(paramIdx)->Value(); }

void TolvanePlugin::OnParamChange(int paramIdx) {
  if (!ValidParamIdx(paramIdx)) return;
  WriteParamToEngine(paramIdx);

  // The delay-time and LFO-rate texts depend on a sync switch; the controls of those parameters
  // are sent their unchanged values so that they redraw their texts. Main thread only: the audio
  // thread applies presets through WriteParamToEngine and never gets here.
  if (paramIdx == kParamDelaySync) {
    for (const int p : {kParamDelayTimeL, kParamDelayTimeR})
      SendParameterValueFromDelegate(p, GetParam(p)->GetNormalized(), true);
  } else if (paramIdx >= kParamModLFOSyncFirst && paramIdx < kParamModLFOSyncFirst + kNumModSlots) {
    const int rate = ModSlotParam(paramIdx - kParamModLFOSyncFirst, kModLFORate);
    SendParameterValueFromDelegate(rate, GetParam(rate)->GetNormalized(), true);
  }
}

void TolvanePlugin::WriteParamToEngine(int paramIdx) {
  if (!ValidParamIdx(paramIdx)) return;
  const double v = ParamValue(paramIdx);
  const float f = static_cast<float>(v);
  BK::BKDelay& delay = mEffects.Delay();
  BK::BKReverb& reverb = mEffects.Reverb();

  if (paramIdx >= kParamModSlotFirst && paramIdx < kParamModSlotFirst + kNumModSlots * kNumModSlotParams) {
    SyncModLane((paramIdx - kParamModSlotFirst) / kNumModSlotParams);
    return;
  }
  if (paramIdx >= kParamModLFOSyncFirst && paramIdx < kParamModLFOSyncFirst + kNumModSlots) {
    SyncModLane(paramIdx - kParamModLFOSyncFirst);
    return;
  }

  switch (paramIdx) {
    case kParamModel: {
      const int model = static_cast<int>(v);
      mCurrentModel.store(model, std::memory_order_relaxed);
      mVoice.SetModel(std::min(kModelTable[std::clamp(model, 0, kNumModels - 1)].engineModel, 11));
      break;
    }
    case kParamPolyphony:
      mVoice.SetPolyphony(PolyphonyForChoice(static_cast<int>(v)));
      break;
    case kParamFrequency:
      mFrequency.store(f, std::memory_order_relaxed);
      if (!IsAudioActive()) WriteVoiceSettings(nullptr);
      break;
    case kParamStructure:
    case kParamBrightness:
    case kParamDamping:
    case kParamPosition:
    case kParamFM:
    case kParamStructureEnvelope:
      // While audio runs the block processing writes these, with the modulation added.
      if (!IsAudioActive()) WriteVoiceSettings(nullptr);
      break;
    case kParamChord:
      mVoice.SetChord(static_cast<int>(v));
      break;
    case kParamInternalExciter:  // read by the block processing itself
      break;
    case kParamInputMix:
      mInputMix.store(f, std::memory_order_relaxed);
      break;
    case kParamLevel:
      mVoice.SetLevel(f);
      break;
    case kParamStereoWidth:
      mStereoWidth.store(f, std::memory_order_relaxed);
      break;
    case kParamFriction:
    case kParamImpactHardness:
      if (!IsAudioActive()) WriteVoiceSettings(nullptr);
      WriteVoiceExciter();
      break;
    case kParamDelayTimeL:
      delay.SetTimeLeftMs(v);
      break;
    case kParamDelayTimeR:
      delay.SetTimeRightMs(v);
      break;
    case kParamDelayFeedback:
      delay.SetFeedbackPercent(v);
      break;
    case kParamDelayTone:
      delay.SetTone(v);
      break;
    case kParamDelaySaturation:
      delay.SetSaturationPercent(v);
      break;
    case kParamDelayStereo:  // travels with the state only
      break;
    case kParamDelayMix:
      mEffects.DelayMix().SetMixPercent(v);
      break;
    case kParamReverbSize:
      reverb.SetSize(v);
      break;
    case kParamReverbDamping:
      reverb.SetDamping(v);
      break;
    case kParamReverbPreDelay:
      reverb.SetPreDelayMs(v);
      break;
    case kParamReverbTone:
      reverb.SetTone(v);
      break;
    case kParamReverbWidth:
      reverb.SetWidth(v);
      break;
    case kParamReverbModulation:
      reverb.SetModulation(v);
      break;
    case kParamReverbMix:
      reverb.SetMixPercent(v);
      break;
    case kParamReverbMode:
      reverb.SetMode(static_cast<int32_t>(v));
      break;
    case kParamReverbShimmer:
      reverb.SetShimmer(v);
      break;
    case kParamReverbFreeze:
      reverb.SetFreeze(IsOn(v));
      break;
    case kParamDelaySync:
      mDelaySyncOn.store(IsOn(v), std::memory_order_relaxed);
      delay.SetSync(IsOn(v));
      break;
    case kParamDelayLoop:
      delay.SetLoop(IsOn(v));
      break;
    case kParamDelayMode:
      delay.SetMode(static_cast<int32_t>(v));
      break;
    case kParamExciterMode:
      WriteVoiceExciter();
      break;
    case kParamDelayLinkLR:
      delay.SetLinkLR(IsOn(v));
      break;
    case kParamDelayModMode:
      delay.SetTimeModeFade(IsOn(v));
      break;
    default:
      break;
  }
}

void TolvanePlugin::WriteVoiceSettings(const float* modulation) {
  const auto value = [this](int paramIdx) { return static_cast<float>(ParamValue(paramIdx)); };
  const auto sum = [modulation](int target) { return modulation ? modulation[target] : 0.0f; };
  // The voice clamps the patch to 0..0.9995.
  mVoice.SetStructure(Clamp(value(kParamStructure) + sum(0), 0.0f, 1.0f));
  mVoice.SetBrightness(Clamp(value(kParamBrightness) + sum(1), 0.0f, 1.0f));
  mVoice.SetDamping(Clamp(value(kParamDamping) + sum(2), 0.0f, 1.0f));
  mVoice.SetPosition(Clamp(value(kParamPosition) + sum(3), 0.0f, 1.0f));
  const float octaves = Clamp(mFrequency.load(std::memory_order_relaxed) + sum(4), kFrequencyMin, kFrequencyMax);
  mVoice.SetFrequencyOffset(octaves * kSemitonesPerOctave);
  mVoice.SetFM(Clamp(value(kParamFM) + sum(5), 0.0f, 1.0f));
  // At 0.0001 or less these three also clear the friction states, the impact level and the
  // structure-envelope level.
  mVoice.SetFriction(Clamp(value(kParamFriction) + sum(6), 0.0f, 1.0f));
  mVoice.SetImpactHardness(value(kParamImpactHardness));
  mVoice.SetStructureEnvelope(value(kParamStructureEnvelope));
}

void TolvanePlugin::WriteVoiceExciter() {
  // "External" also switches the internal exciter off; the exciter's timbre and parameter follow
  // Friction and Impact Hardness in every mode.
  const int choice = static_cast<int>(ParamValue(kParamExciterMode));
  mVoice.SetExciterMode(VoiceExciterMode(choice));
  mVoice.SetExciterTimbre(static_cast<float>(ParamValue(kParamFriction)));
  mVoice.SetExciterParameter(static_cast<float>(ParamValue(kParamImpactHardness)));
  mVoice.SetInternalExciter(choice != kExternalExciterChoice);
}

void TolvanePlugin::WriteAllParamsToEngine() {
  for (int i = 0; i < NParams(); ++i) WriteParamToEngine(i);
}

void TolvanePlugin::SyncModLane(int slot) {
  if (slot < 0 || slot >= kNumModSlots) return;
  const auto value = [this, slot](int offset) { return ParamValue(ModSlotParam(slot, offset)); };

  BK::BKModMatrix::Slot settings;
  settings.source = static_cast<int32_t>(value(kModSource));
  settings.destination = static_cast<int32_t>(value(kModDest));
  settings.amount = static_cast<float>(value(kModAmount));
  settings.curve = static_cast<int32_t>(value(kModCurve));
  settings.lfoRate = static_cast<float>(value(kModLFORate));
  settings.lfoShape = static_cast<int32_t>(value(kModLFOShape));
  settings.lfoDepth = static_cast<float>(value(kModLFODepth));
  settings.lfoRetrigger = IsOn(value(kModLFORetrigger));
  settings.lfoSync = IsOn(ParamValue(ModLFOSyncParam(slot)));
  settings.envAttack = static_cast<float>(value(kModEnvA));
  settings.envDecay = static_cast<float>(value(kModEnvD));
  settings.envSustain = static_cast<float>(value(kModEnvS));
  settings.envRelease = static_cast<float>(value(kModEnvR));
  mModMatrix.ConfigureSlot(slot, settings);
}

void TolvanePlugin::WriteParamsForReset() {
  // The voice (audio is stopped, so this thread writes its modulated settings too) and the
  // copies the block processing reads.
  for (const int p :
       {kParamModel, kParamPolyphony, kParamFrequency, kParamChord, kParamInputMix, kParamLevel, kParamStereoWidth})
    WriteParamToEngine(p);
  WriteVoiceSettings(nullptr);
  WriteVoiceExciter();

  // The delay; the sync flag without its display copy, which follows the parameter alone.
  for (const int p : {kParamDelayTimeL, kParamDelayTimeR, kParamDelayFeedback, kParamDelayTone, kParamDelaySaturation,
                      kParamDelayMix})
    WriteParamToEngine(p);
  mEffects.Delay().SetSync(IsOn(ParamValue(kParamDelaySync)));
  for (const int p : {kParamDelayLoop, kParamDelayMode, kParamDelayLinkLR, kParamDelayModMode}) WriteParamToEngine(p);

  // The reverb; written after its preparation, so it applies them at its next dirty check.
  for (int p = kParamReverbSize; p <= kParamReverbFreeze; ++p) WriteParamToEngine(p);
}

void TolvanePlugin::OnReset() {
  // The stream is stopped: a request still waiting from the last stream is applied now rather
  // than dropped, and later requests are applied at once until the next block runs.
  mAudioActive.store(false, std::memory_order_release);
  ApplyPendingRequestWithoutAudio();

  if (!IsSupportedSampleRate(GetSampleRate())) {
    std::fprintf(stderr, "Tolvane: sample rate %g Hz is outside %g to %g Hz; running at %g Hz\n", GetSampleRate(),
                 kMinSampleRate, kMaxSampleRate, mWorkingSampleRate);
    SetSampleRate(mWorkingSampleRate);
  }
  mWorkingSampleRate = GetSampleRate();

  const float rate = static_cast<float>(GetSampleRate());
  mVoice.Init(rate);
  mEffects.Prepare(rate);
  mModMatrix.SetSampleRate(rate);
  WriteParamsForReset();

  mPresetFadeCoeff = std::exp(-1.0 / (kPresetFadeSeconds * static_cast<double>(rate)));
  mPresetFadeTarget.store(1.0, std::memory_order_relaxed);
  mPresetFadeGain = 1.0;
  mWidthGlide.Init(rate);
  mEngineReady.store(true, std::memory_order_release);
}
