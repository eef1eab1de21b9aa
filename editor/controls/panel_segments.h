#pragma once

#include "frame/gfx/control.h"
#include "plugin/view_tab.h"

// The editor's backdrop, behind every other control: the window background, the 40-pixel header
// bar and, on the MAIN page only, the six rounded frames of the three columns. The frames leave
// keyboardHeight free at the bottom for the on-screen keyboard. No parameter; ignores the mouse.
class PanelSegments : public frame::gfx::Control {
 public:
  static constexpr float kHeaderHeight = 40.0f;

  PanelSegments(const frame::gfx::Rect& bounds, EViewTab view, float keyboardHeight);

  void Draw(frame::gfx::Graphics& g) override;

  // The page whose frames are drawn; redraws.
  void SetView(EViewTab view);
  EViewTab GetView() const { return mView; }

 private:
  EViewTab mView;
  float mKeyboardHeight;
};
