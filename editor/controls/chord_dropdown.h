#pragma once

#include "editor/controls/enum_dropdown.h"

// The chord of the sympathetic and string-synth models. Active only while the current model uses
// chords: "Symp Quant" (4) and the six string-synth models (6 and up); the model is read from
// parameter 0 whenever the dropdown draws or is pressed.
class ChordDropdown : public EnumDropdown {
 public:
  ChordDropdown(const frame::gfx::Rect& bounds, int paramIdx);

  bool IsActive() const override;
};
