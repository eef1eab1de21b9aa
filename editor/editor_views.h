#pragma once

#include <functional>
#include <vector>

#include "plugin/view_tab.h"

// The three view lists of the editor: the indices, in the graphics context's control list, of the
// controls of the MAIN, FX and MOD pages. Controls in no list (the panel, the header, the keyboard
// strip, the about overlay) are never hidden by a view switch. Main thread only.
class EditorViews {
 public:
  static constexpr int kNumViews = 3;

  // Enters a control of a page; a view outside 0..2 enters nothing.
  void Add(EViewTab view, int controlIndex);
  const std::vector<int>& List(EViewTab view) const;

  // Calls hide(index, hidden) for every listed control, with hidden true unless the control
  // belongs to the view shown. Indices not below nControls (or negative) are skipped.
  void Show(EViewTab shown, int nControls, const std::function<void(int, bool)>& hide) const;

 private:
  std::vector<int> mLists[kNumViews];
};
