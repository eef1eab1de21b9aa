/*
 * Attaches a page's controls and records each control's index in that page's view list.
 */
#include "editor/page_layouts.h"

#include "frame/gfx/graphics.h"

frame::gfx::Control* PageLayout::Attach(EViewTab page, frame::gfx::Control* control, int tag) {
  graphics.AttachControl(control, tag);
  if (page != kViewMain) control->Hide(true);
  views.Add(page, graphics.NControls() - 1);
  return control;
}
