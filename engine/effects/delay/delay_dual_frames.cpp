/*
 * Runs one chunk of frames for two paired channels in passes. The compressor's envelope and both
 * tone passes run frame by frame, then shaping, feedback, the line writes and the drive run over
 * the whole chunk. ActiveVectorWidth picks, at each call, a two-lane build or an AVX2 four-lane
 * build of the same template. Every failure returns before the channels' states, the compressor's
 * envelope or the lines change.
 */
#include "engine/effects/delay/delay_dual_frames.h"

#include "engine/base/vector_width.h"
#include "engine/effects/delay/double_lanes.h"

namespace BK {

namespace {

template <typename V>
[[gnu::always_inline]] inline bool RunFrames(InputCompressor& compressor, DelayChannel& a, DelayChannel& b,
                                             const DualChunkFrames& f) {
  // Not Ready where either channel ran a stage alone, so its two paths' states may differ.
  DelayChannel::PairLanes pair(a, b);
  if (!pair.Ready()) return false;
  DoublePair levels[DualChunkFrames::kMaxFrames], y[DualChunkFrames::kMaxFrames];
  DoublePair shaped[DualChunkFrames::kMaxFrames];
  InputCompressor::Follower follower(compressor);
  struct {
    InputCompressor::Follower::Coefficients follower;
    DelayChannel::PairLanes::LaneCoefficients tone[2];
  } coefficients;
  coefficients.follower = InputCompressor::Follower::LaneCoefficients(compressor);
  pair.ToneLanes(coefficients.tone);
  // Filter moves the pair's own state copies on; if a later pass fails, Store is skipped and the
  // channels keep their old states.
  for (int32_t i = 0; i < f.n; ++i) {
    // The coefficients are read from memory at each frame: held in registers they would push the
    // recurrences' states out of them, and the states' trips through memory onto their paths.
    const auto* c = &coefficients;
    // The empty asm hides c's value from the optimizer, which keeps the loads inside the loop.
    asm("" : "+r"(c));
    levels[i] = follower.Frame(f.left[i], f.right[i], c->follower);
    y[i] = pair.Filter(f.reads[i], c->tone);
  }
  if (!compressor.ShapeFrames<V>(f.left, f.right, levels, f.n, shaped) ||
      !pair.FeedbackFrames<V>(y, shaped, f.n, f.writeLeft, f.writeRight))
    return false;
  // The lines are written only once every frame's level and feedback is known to be finite.
  f.lineLeft->WriteRunLanes<V>(f.writeLeft, f.n);
  f.lineRight->WriteRunLanes<V>(f.writeRight, f.n);
  pair.DriveFrames<V>(y, f.n, f.out, f.heard);
  compressor.envelope = follower.Envelope();
  pair.Store();
  return true;
}

bool RunFramesBaseline(InputCompressor& compressor, DelayChannel& a, DelayChannel& b, const DualChunkFrames& f) {
  return RunFrames<DoublePair>(compressor, a, b, f);
}

[[gnu::target("avx2")]] bool RunFramesWide(InputCompressor& compressor, DelayChannel& a, DelayChannel& b,
                                           const DualChunkFrames& f) {
  return RunFrames<DoubleQuad>(compressor, a, b, f);
}

}  // namespace

bool RunDualChunkFrames(InputCompressor& compressor, DelayChannel& a, DelayChannel& b, const DualChunkFrames& frames) {
  // The local arrays hold kMaxFrames frames, so a larger n must not reach them.
  if (frames.n <= 0 || frames.n > DualChunkFrames::kMaxFrames) return false;
  if (ActiveVectorWidth() == VectorWidth::kAvx2) return RunFramesWide(compressor, a, b, frames);
  return RunFramesBaseline(compressor, a, b, frames);
}

}  // namespace BK
