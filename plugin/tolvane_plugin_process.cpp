// Block processing: the voice, the stereo-width stage, the effects and the preset-change fade.

#include <algorithm>
#include <cmath>

#include "engine/base/rest_gate.h"
#include "frame/param.h"
#include "plugin/scoped_flush_denormals.h"
#include "plugin/tolvane_plugin.h"

void TolvanePlugin::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  const ScopedFlushDenormals audioFloatingPointMode;
  if (!outputs || !outputs[0] || !outputs[1]) return;

  if (!mEngineReady.load(std::memory_order_acquire)) {
    if (nFrames > 0) {
      std::fill(outputs[0], outputs[0] + nFrames, 0.0);
      std::fill(outputs[1], outputs[1] + nFrames, 0.0);
    }
    return;
  }

  // Requests go to this thread from now on; the counter tells the main thread the stream runs.
  if (!mAudioActive.load(std::memory_order_relaxed)) mAudioActive.store(true, std::memory_order_release);
  mBlocksProcessed.store(mBlocksProcessed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

  const double tempo = GetTempo();
  if (tempo > 1.0) {
    // The delay takes max(tempo, 20) and re-targets itself when synced.
    mEffects.Delay().SetTempo(static_cast<float>(tempo));
    mModMatrix.SetTempo(static_cast<float>(tempo));
  }

  for (int offset = 0; offset < nFrames;) {
    const int frames = std::min(nFrames - offset, kMaxSubBlockFrames);
    ProcessSubBlock(inputs, outputs, offset, frames);
    offset += frames;
  }
}

void TolvanePlugin::ProcessSubBlock(double** inputs, double** outputs, int offset, int nFrames) {
  // 1. The voice's input: the mono sum of the first two inputs scaled by "Input Mix" while the
  // internal exciter is off; none at all while it is on.
  const float* voiceInput = nullptr;
  if (GetParam(kParamInternalExciter)->Value() < 0.5) {
    voiceInput = mInputBuffer;
    if (inputs && NChannelsConnected(frame::kInput) >= 2 && inputs[0] && inputs[1]) {
      const double* in0 = inputs[0] + offset;
      const double* in1 = inputs[1] + offset;
      const float inputMix = mInputMix.load(std::memory_order_relaxed);
      for (int i = 0; i < nFrames; ++i) mInputBuffer[i] = static_cast<float>(((in0[i] + in1[i]) * 0.5) * inputMix);
    } else {
      std::fill(mInputBuffer, mInputBuffer + nFrames, 0.0f);
    }
  }

  // 2-5. Modulation: the matrix runs at frame rate, its sums reach the engine once per sub-block.
  mModMatrix.TickFrames(nFrames);
  for (int k = 0; k < BK::BKModMatrix::kNumSlots; ++k)
    mLFOPhaseForUI[static_cast<size_t>(k)].store(static_cast<float>(mModMatrix.mLFOs[k].phase),
                                                 std::memory_order_relaxed);
  const float width = ApplyModulation();

  // 6. The voice.
  mVoice.Render(voiceInput, mLeftBuffer, mRightBuffer, static_cast<size_t>(nFrames));
  // 7. Stereo width (glided), then per frame: delay with its dry/wet mix, reverb, preset fade. A
  // resting voice tells that it wrote +0 throughout; the stereo width passes that on unread.
  ApplyStereoWidth(width, nFrames, mVoice.rendered_positive_zero());
  double* outLeft = outputs[0] + offset;
  double* outRight = outputs[1] + offset;
  double target = IsRequestPending() ? 0.0 : 1.0;
  mPresetFadeTarget.store(target, std::memory_order_relaxed);
  double gain = mPresetFadeGain;
  const double coeff = mPresetFadeCoeff;
  bool nonFinite = false;
  // Once the fade has settled at its target the gain no longer moves, and with nothing pending no
  // quiet point can come: the sub-block runs at a constant gain.
  const bool fadeSettled = target == 1.0 && coeff * gain + (1.0 - coeff) * target == gain;
  // A settled fade applies no request within the sub-block, so the effects may run it at once.
  if (fadeSettled) {
    mEffects.ProcessBlock(mLeftBuffer, mRightBuffer, nFrames);
    // +0 throughout (nothing sounding): the gain, finite and not negative, gives +0 again.
    const size_t frames = static_cast<size_t>(nFrames);
    if (gain >= 0.0 && std::isfinite(static_cast<float>(gain)) && BK::IsPositiveZero(mLeftBuffer, frames) &&
        BK::IsPositiveZero(mRightBuffer, frames)) {
      std::fill(outputs[0] + offset, outputs[0] + offset + nFrames, 0.0);
      std::fill(outputs[1] + offset, outputs[1] + offset + nFrames, 0.0);
      return;
    }
  }
  for (int i = 0; i < nFrames; ++i) {
    float left = mLeftBuffer[i];
    float right = mRightBuffer[i];
    if (!fadeSettled) mEffects.ProcessFrame(left, right);

    if (!fadeSettled) {
      gain = coeff * gain + (1.0 - coeff) * target;
      if (static_cast<float>(gain) < kPresetQuietGain && target == 0.0) {
        // The quiet point: the change happens under this frame, which is still written faded. The
        // output rises again unless another request is already waiting.
        ApplyPendingRequest();
        target = IsRequestPending() ? 0.0 : 1.0;
        mPresetFadeTarget.store(target, std::memory_order_relaxed);
      }
    }
    const float g = static_cast<float>(gain);

    float outL = left * g;
    float outR = right * g;
    if (!std::isfinite(outL)) {
      outL = 0.0f;
      nonFinite = true;
    }
    if (!std::isfinite(outR)) {
      outR = 0.0f;
      nonFinite = true;
    }
    outLeft[i] = outL;
    outRight[i] = outR;
  }
  mPresetFadeGain = gain;

  // A tail that went non-finite would stay so: clear the effects so the sound recovers by itself.
  if (nonFinite) mEffects.Reset();
}

void TolvanePlugin::ApplyStereoWidth(float width, int nFrames, bool positiveZero) {
  // Mid and side, the side scaled: 0 mono, 1 unchanged, 2 double side signal.
  const auto apply = [this](int i, float w) {
    const float l = mLeftBuffer[i];
    const float r = mRightBuffer[i];
    const float mid = (l + r) * 0.5f;
    const float side = (l - r) * 0.5f * w;
    mLeftBuffer[i] = mid + side;
    mRightBuffer[i] = mid - side;
  };
  if (mWidthGlide.Settled(width)) {
    // +0 in both channels stays +0 at any width that is not negative.
    const size_t frames = static_cast<size_t>(nFrames);
    if (width >= 0.0f &&
        (positiveZero || (BK::IsPositiveZero(mLeftBuffer, frames) && BK::IsPositiveZero(mRightBuffer, frames))))
      return;
    for (int i = 0; i < nFrames; ++i) apply(i, width);
  } else {
    for (int i = 0; i < nFrames; ++i) apply(i, mWidthGlide.Next(width));
  }
}

float TolvanePlugin::ApplyModulation() {
  float mod[kNumModTargets];
  mModMatrix.GetModulations(kModTargetParams, kNumModTargets, mod);

  // This thread is the only writer of the voice settings the matrix reaches while audio runs: a
  // sum of 0 leaves the plain parameter value.
  WriteVoiceSettings(mod);

  for (int i = 0; i < kNumModTargets; ++i)
    mModDisplayValues[static_cast<size_t>(i)].store(mod[i], std::memory_order_relaxed);

  // Stereo width: 0 mono, 1 unchanged, 2 double side signal.
  const float s = mStereoWidth.load(std::memory_order_relaxed) + mod[7];
  return s < 0.0f ? 0.0f : 2.0f * std::min(s, 1.0f);
}
