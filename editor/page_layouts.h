#pragma once

#include "editor/editor_views.h"

namespace frame::gfx {
class Control;
class Graphics;
}  // namespace frame::gfx

class TolvanePlugin;

// What the sections of the editor's layout that build the three pages share.
struct PageLayout {
  TolvanePlugin& plugin;
  frame::gfx::Graphics& graphics;
  EditorViews& views;
  float keyboardHeight;  // K: the pages end at H - K

  // Attaches a control of a page and enters its index in the page's view list. Controls of the FX
  // and MOD pages are hidden at once: the editor opens on the MAIN page.
  frame::gfx::Control* Attach(EViewTab page, frame::gfx::Control* control, int tag = -1);
};

// The page sections of the layout, called in this order.
void LayoutFXPage(PageLayout& layout);
void LayoutModPage(PageLayout& layout);
void LayoutMainPage(PageLayout& layout);
