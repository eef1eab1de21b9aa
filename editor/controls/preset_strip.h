#pragma once

#include <string>

#include "editor/preset_browser.h"
#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

class TolvanePlugin;

// The header's preset selector: a previous arrow, a "PRESET" chip, a next arrow and the current
// preset's name. The arrows step through the presets with wrap-around; a press anywhere else
// opens a menu of every preset grouped by category. What is offered, and what a choice does,
// is PresetBrowser's. It asks to be redrawn whenever the name to show differs from the one drawn,
// so a preset applied by the audio thread shows without being told. A null plug-in draws and does
// nothing.
class PresetStrip : public frame::gfx::Control {
 public:
  PresetStrip(const frame::gfx::Rect& bounds, TolvanePlugin* plugin);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;
  bool IsDirty() override;
  // A quick second click on an arrow steps once, not twice, and never resets anything.
  void OnMouseDblClick(float, float, const frame::gfx::MouseMod&) override {}

  // Rebuilds the menu for the current mode.
  void BuildMenu();
  const frame::gfx::PopupMenu& GetMenu() const { return mMenu; }

  // Areas of the strip.
  frame::gfx::Rect PreviousArrowRect() const;
  frame::gfx::Rect ChipRect() const;
  frame::gfx::Rect NextArrowRect() const;
  frame::gfx::Rect NameRect() const;

  static void DrawArrow(frame::gfx::Graphics& g, const frame::gfx::Rect& r, bool pointsLeft, bool hover);

 private:
  TolvanePlugin* mPlugin;
  PresetBrowser mBrowser;
  bool mHoverPrev = false;
  bool mHoverNext = false;
  frame::gfx::PopupMenu mMenu;
  std::string mDrawnName;
};
