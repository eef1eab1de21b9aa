#pragma once

#include "editor/controls/dial_knob.h"

// The large knob of the main page. With a caption or a value box the dial sits above a 36-pixel
// text strip; without either it fills the control less 4 pixels on each side. The caption is
// drawn as written. It never dims: a disabled macro knob looks like an enabled one.
class MacroKnob : public DialKnob {
 public:
  static constexpr float kTextStrip = 36.0f;

  using DialKnob::DialKnob;

  void Draw(frame::gfx::Graphics& g) override;
};
