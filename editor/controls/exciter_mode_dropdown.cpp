/*
 * A dropdown for the exciter mode, listing kExciterModeNames and never inactive.
 */
#include "editor/controls/exciter_mode_dropdown.h"

#include "plugin/model_tables.h"

ExciterModeDropdown::ExciterModeDropdown(const frame::gfx::Rect& bounds, int paramIdx)
    : EnumDropdown(bounds, paramIdx, kExciterModeNames) {}
