#pragma once

#include "frame/gfx/control.h"

// The outline of one modulation lane's envelope: attack, decay, a sustain stage of fixed share
// and release, each stage as wide as its time. Redrawn in every frame while visible.
class EnvelopeDisplay : public frame::gfx::Control {
 public:
  EnvelopeDisplay(const frame::gfx::Rect& bounds, int attackParamIdx, int decayParamIdx, int sustainParamIdx,
                  int releaseParamIdx);

  void Draw(frame::gfx::Graphics& g) override;
  bool IsDirty() override { return true; }

  int mAttackParamIdx;
  int mDecayParamIdx;
  int mSustainParamIdx;
  int mReleaseParamIdx;
};
