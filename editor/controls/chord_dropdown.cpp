/*
 * A chord dropdown over kChordNames that is active only for the models that use chords, read on
 * each call from the delegate's model parameter.
 */
#include "editor/controls/chord_dropdown.h"

#include <cmath>

#include "frame/editor_delegate.h"
#include "frame/param.h"
#include "plugin/model_tables.h"

namespace {

constexpr int kSympQuant = 4;
constexpr int kFirstStringSynth = 6;

}  // namespace

ChordDropdown::ChordDropdown(const frame::gfx::Rect& bounds, int paramIdx)
    : EnumDropdown(bounds, paramIdx, kChordNames) {}

bool ChordDropdown::IsActive() const {
  const frame::EditorDelegate* delegate = GetDelegate();
  const frame::Param* model = delegate ? delegate->GetParam(kParamModel) : nullptr;
  if (!model) return false;
  // Rounded so that a value such as 5.6 counts as model 6 and enables the dropdown.
  const double rounded = std::round(model->Value());
  return rounded == kSympQuant || rounded >= kFirstStringSynth;
}
