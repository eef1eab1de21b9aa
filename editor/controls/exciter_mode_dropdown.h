#pragma once

#include "editor/controls/enum_dropdown.h"

// The exciter mode, always active.
class ExciterModeDropdown : public EnumDropdown {
 public:
  ExciterModeDropdown(const frame::gfx::Rect& bounds, int paramIdx);
};
