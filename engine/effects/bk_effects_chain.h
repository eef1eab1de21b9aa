#pragma once

#include <cstdint>

#include "engine/effects/delay/bk_delay.h"
#include "engine/effects/reverb/bk_reverb.h"
#include "engine/effects/delay_mix_smoother.h"

namespace BK {

// The effects that follow the voice, in signal order: the stereo delay, the equal-power mix of
// its dry input and wet output (glided over 20 ms), and the reverb frame, which applies its own
// wet/dry mix.
//
// The plug-in owns one chain by value. It is large (the reverb's fixed memories, about 510 KiB),
// so it never lives on a stack; the delay lines and the "Misty" engine's rings are the only heap
// memory, sized at Prepare and owned by their members, which free them once on destruction.
//
// Prepare runs with audio stopped; Reset and ProcessFrame on the audio thread. The settings are
// written through the parts' own setters (Delay(), DelayMix().SetMixPercent, Reverb()), from any
// thread.
class BKEffectsChain {
 public:
  BKEffectsChain() = default;
  BKEffectsChain(const BKEffectsChain&) = delete;
  BKEffectsChain& operator=(const BKEffectsChain&) = delete;

  // Audio stopped: the plug-in's reset of the effects for a sample rate. Lines of 2.5 s, routing
  // "PingPong", "Tape" followers, tone filters on; the delay mix restarts fully dry with a target
  // of 0; the reverb prepared. The delay and reverb settings are written afterwards.
  void Prepare(float sampleRate);

  // Audio thread: every effect tail silent at once, no setting touched. Clears the delay (lines,
  // filters, followers, compressor) and, once the reverb is prepared, all three reverb engines,
  // its tone states and pre-delay lines. The delay mix keeps its current share.
  void Reset();

  // Audio thread: one frame through the delay, its dry/wet mix and the reverb, in place. The delay
  // takes its input at every mix, a mix of 0 included (the mix weights only what is heard of it),
  // so raising the mix brings in the echoes of everything played before; it rests only where
  // that cannot be heard (see BKDelay).
  void ProcessFrame(float& left, float& right);
  // Audio thread: n frames in place, as ProcessFrame on each in turn, with the settings taken at
  // the start of the block; the delay and the reverb each run a chunk at once.
  void ProcessBlock(float* left, float* right, int32_t n);

  // The parts, for their settings and read-outs.
  BKDelay& Delay() { return mDelay; }
  const BKDelay& Delay() const { return mDelay; }
  DelayMixSmoother& DelayMix() { return mDelayMix; }
  const DelayMixSmoother& DelayMix() const { return mDelayMix; }
  BKReverb& Reverb() { return mReverb; }
  const BKReverb& Reverb() const { return mReverb; }

 private:
  static constexpr int32_t kChunk = 64;

  BKDelay mDelay;
  DelayMixSmoother mDelayMix;
  BKReverb mReverb;
};

}  // namespace BK
