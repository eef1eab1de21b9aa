// Parameter values into the engine: OnReset, OnParamChange and SyncModLane.

#include <algorithm>
#include <cmath>

#include "frame/param.h"
#include "plugin/model_tables.h"
#include "plugin/tolvane_plugin.h"

namespace {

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
  BK::BKDelay& delay = mEffects.mDelay;
  BK::BKReverb& reverb = mEffects.mReverb;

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
      mVoice.SetFrequencyOffset(12.0f * f);
      break;
    case kParamStructure:
      mVoice.SetStructure(f);
      break;
    case kParamBrightness:
      mVoice.SetBrightness(f);
      break;
    case kParamDamping:
      mVoice.SetDamping(f);
      break;
    case kParamPosition:
      mVoice.SetPosition(f);
      break;
    case kParamChord:
      mVoice.SetChord(static_cast<int>(v));
      break;
    case kParamFM:
      mVoice.SetFM(f);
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
      mVoice.SetFriction(f);
      mVoice.SetExciterTimbre(f);
      break;
    case kParamImpactHardness:
      mVoice.SetImpactHardness(f);
      mVoice.SetExciterParameter(f);
      break;
    case kParamStructureEnvelope:
      mVoice.SetStructureEnvelope(f);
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
      mEffects.mDelayMix.SetMixPercent(v);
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
    case kParamExciterMode: {
      const int choice = static_cast<int>(v);
      mVoice.SetExciterMode(VoiceExciterMode(choice));
      if (choice >= 1 && choice < Tolvane::TolvaneVoice::kNumExciterModes) {
        mVoice.SetExciterTimbre(static_cast<float>(ParamValue(kParamFriction)));
        mVoice.SetExciterParameter(static_cast<float>(ParamValue(kParamImpactHardness)));
      }
      mVoice.SetInternalExciter(choice != kExternalExciterChoice);
      break;
    }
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
  // The voice: the exciter settings go in their own order, since "External" also switches the
  // internal exciter off and the exciter's timbre and parameter follow Friction and Hardness.
  for (const int p : {kParamModel, kParamPolyphony, kParamFrequency, kParamStructure, kParamBrightness, kParamDamping,
                      kParamPosition, kParamChord, kParamFM})
    WriteParamToEngine(p);
  const int exciterChoice = static_cast<int>(ParamValue(kParamExciterMode));
  mVoice.SetInternalExciter(exciterChoice != kExternalExciterChoice);
  for (const int p : {kParamInputMix, kParamLevel, kParamStereoWidth}) WriteParamToEngine(p);
  const float friction = static_cast<float>(ParamValue(kParamFriction));
  const float hardness = static_cast<float>(ParamValue(kParamImpactHardness));
  mVoice.SetFriction(friction);
  mVoice.SetImpactHardness(hardness);
  mVoice.SetStructureEnvelope(static_cast<float>(ParamValue(kParamStructureEnvelope)));
  mVoice.SetExciterMode(VoiceExciterMode(exciterChoice));
  mVoice.SetExciterTimbre(friction);
  mVoice.SetExciterParameter(hardness);

  // The delay; the sync flag without its display copy, which follows the parameter alone.
  for (const int p : {kParamDelayTimeL, kParamDelayTimeR, kParamDelayFeedback, kParamDelayTone, kParamDelaySaturation,
                      kParamDelayMix})
    WriteParamToEngine(p);
  mEffects.mDelay.SetSync(IsOn(ParamValue(kParamDelaySync)));
  for (const int p : {kParamDelayLoop, kParamDelayMode, kParamDelayLinkLR, kParamDelayModMode}) WriteParamToEngine(p);

  // The reverb; written after its preparation, so it applies them at its next dirty check.
  for (int p = kParamReverbSize; p <= kParamReverbFreeze; ++p) WriteParamToEngine(p);
}

void TolvanePlugin::OnReset() {
  // The stream is stopped: a request still waiting from the last stream is applied now rather
  // than dropped, and later requests are applied at once until the next block runs.
  mAudioActive.store(false, std::memory_order_release);
  ApplyPendingRequestWithoutAudio();

  const float rate = static_cast<float>(GetSampleRate());
  mVoice.Init(rate);
  mEffects.Prepare(rate);
  mModMatrix.SetSampleRate(rate);
  WriteParamsForReset();

  mPresetFadeCoeff = std::exp(-1.0 / (kPresetFadeSeconds * static_cast<double>(rate)));
  mPresetFadeTarget.store(1.0, std::memory_order_relaxed);
  mPresetFadeGain = 1.0;
  mFrequencyModulated = mFMModulated = mFrictionModulated = false;
  mWidthGlide.Init(rate);
  mEngineReady.store(true, std::memory_order_release);
}
