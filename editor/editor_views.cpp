/*
 * Keeps one list of control indices per page and, on a view switch, hides every listed control
 * outside the shown page.
 */
#include "editor/editor_views.h"

void EditorViews::Add(EViewTab view, int controlIndex) {
  if (view >= 0 && view < kNumViews) mLists[view].push_back(controlIndex);
}

const std::vector<int>& EditorViews::List(EViewTab view) const {
  // Returned for views outside 0..2, so the reference stays valid without entering a list.
  static const std::vector<int> kNone;
  return view >= 0 && view < kNumViews ? mLists[view] : kNone;
}

void EditorViews::Show(EViewTab shown, int nControls, const std::function<void(int, bool)>& hide) const {
  for (int view = 0; view < kNumViews; ++view) {
    for (const int index : mLists[view]) {
      if (index >= 0 && index < nControls) hide(index, view != shown);
    }
  }
}
