#pragma once

#include <cmath>

#include "frame/editor_delegate.h"
#include "frame/gfx/control.h"
#include "frame/param.h"

// The plain value of a parameter of the control's delegate by index, for the displays of the MOD
// page, which show parameters they are not bound to; fallback for an index outside the list, a
// control not attached or a value that is not finite.
inline double DelegateParamValue(const frame::gfx::Control& control, int paramIdx, double fallback) {
  const frame::EditorDelegate* delegate = control.GetDelegate();
  const frame::Param* param = delegate ? delegate->GetParam(paramIdx) : nullptr;
  if (!param || !std::isfinite(param->Value())) return fallback;
  return param->Value();
}
