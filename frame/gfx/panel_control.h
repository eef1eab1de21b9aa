#pragma once

#include "frame/gfx/control.h"
#include "frame/gfx/draw_options.h"

namespace frame::gfx {

// The panel background: fills its rectangle with a solid pattern; ignores the mouse.
class PanelControl : public Control {
 public:
  PanelControl(const Rect& bounds, const Pattern& pattern);
  void Draw(Graphics& g) override;
  const Pattern& GetPattern() const { return mPattern; }

 private:
  Pattern mPattern;
};

}  // namespace frame::gfx
