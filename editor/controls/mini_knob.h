#pragma once

#include "editor/controls/dial_knob.h"

// The small knob of the effects page, the modulation lanes and the smaller main-page controls.
// The dial fills the control's width above a 32-pixel strip that holds the caption (in capitals)
// and the value box; the strip stays free when both are off. Drawn at 40 % opacity while disabled.
class MiniKnob : public DialKnob {
 public:
  static constexpr float kTextStrip = 32.0f;

  using DialKnob::DialKnob;

  void Draw(frame::gfx::Graphics& g) override;
};
