#pragma once

#include <atomic>

#include "frame/gfx/control.h"

// The LFO of one modulation lane as it will shape the modulation: one cycle of the lane's shape,
// scaled by its depth, bent by its curve and scaled by its amount, with the depth band, a filled
// area, and a line and dot at the LFO's live phase. Redrawn in every frame while visible; draws
// without allocating.
class LFOWaveformDisplay : public frame::gfx::Control {
 public:
  static constexpr int kNumPoints = 129;

  // phase: the lane's live LFO phase 0..1 as the audio thread publishes it (read with a relaxed
  // load while drawing); null draws the phase at 0.
  LFOWaveformDisplay(const frame::gfx::Rect& bounds, int shapeParamIdx, int depthParamIdx, int amountParamIdx,
                     int curveParamIdx, int laneIndex, const std::atomic<float>* phase);

  void Draw(frame::gfx::Graphics& g) override;
  bool IsDirty() override { return true; }

  // The value -1..1 of an LFO shape (0 Sine .. 5 S&H, else 0) at phase p 0..1; the random shapes
  // follow a fixed pattern of eight steps per cycle that depends on the lane.
  float EvalShape(int shape, float p) const;
  // A shape value (already multiplied by the depth) bent by curve 0..8.
  float ApplyCurve(int curve, float v) const;
  // Step n of the lane's random pattern, -1..1.
  float RandomStep(int n) const;

  int mShapeParamIdx;
  int mDepthParamIdx;
  int mAmountParamIdx;
  int mCurveParamIdx;
  int mLaneIndex;
  const std::atomic<float>* mPhase;

 private:
  float mPointX[kNumPoints] = {};
  float mPointY[kNumPoints] = {};
};
