#pragma once

#include <memory>

#include "editor/editor_views.h"

namespace frame::gfx {
class Graphics;
}

class TolvanePlugin;

// The view tabs' tab-change function: shows one page's controls and hides the other two pages',
// tells the backdrop which frames to draw and, for the MOD page, lets the lane layout hide what
// the lanes' sources and the scroll position keep out of sight. Shares the view lists with the
// layout for the life of the editor's controls. Main thread only.
class SwitchEditorView {
 public:
  SwitchEditorView(TolvanePlugin& plugin, frame::gfx::Graphics& graphics, std::shared_ptr<const EditorViews> views)
      : mPlugin(&plugin), mGraphics(&graphics), mViews(std::move(views)) {}

  void operator()(EViewTab view) const;

 private:
  TolvanePlugin* mPlugin;
  frame::gfx::Graphics* mGraphics;
  std::shared_ptr<const EditorViews> mViews;
};
