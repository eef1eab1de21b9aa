/*
 * Checks EditorViews, which holds a list of control indices for each view. Show walks every list
 * and calls back with each index and whether it should be hidden: visible for the requested view,
 * hidden for the others. It skips indices outside 0..nControls-1 and views it does not recognise.
 * ShowView collects the callbacks into an ordered map, so one comparison checks each index's final
 * flag.
 */
#include "editor/editor_views.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Each index maps to the hidden flag it was given last.
std::map<int, bool> ShowView(const EditorViews& views, EViewTab view, int nControls) {
  std::map<int, bool> hidden;
  // A repeated index would keep only its last flag.
  views.Show(view, nControls, [&](int index, bool hide) { hidden[index] = hide; });
  return hidden;
}

TEST(EditorViewsTest, EachViewShowsExactlyItsOwnList) {
  EditorViews views;
  for (const int i : {10, 11}) views.Add(kViewFX, i);
  for (const int i : {12, 13, 14}) views.Add(kViewMod, i);
  for (const int i : {15, 16}) views.Add(kViewMain, i);

  const struct {
    EViewTab view;
    std::map<int, bool> hidden;
  } cases[] = {
      {kViewMain, {{10, true}, {11, true}, {12, true}, {13, true}, {14, true}, {15, false}, {16, false}}},
      {kViewFX, {{10, false}, {11, false}, {12, true}, {13, true}, {14, true}, {15, true}, {16, true}}},
      {kViewMod, {{10, true}, {11, true}, {12, false}, {13, false}, {14, false}, {15, true}, {16, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    // 100 controls, so every added index is in range and the test isolates the view logic.
    EXPECT_EQ(ShowView(views, c.view, 100), c.hidden);
  }
}

TEST(EditorViewsTest, IndicesOutsideTheControlListAreSkipped) {
  EditorViews views;
  views.Add(kViewMain, -1);
  views.Add(kViewMain, 3);
  views.Add(kViewFX, 4);
  views.Add(static_cast<EViewTab>(7), 2);
  // Only index 3 is reported: -1 is negative, 4 equals the count, and index 2 belongs to the
  // unknown view 7.
  EXPECT_EQ(ShowView(views, kViewMain, 4), (std::map<int, bool>{{3, false}}));
  EXPECT_TRUE(views.List(static_cast<EViewTab>(7)).empty());
  // The FX list still holds 4. Indices are filtered when shown, not when added.
  EXPECT_EQ(views.List(kViewFX), std::vector<int>{4});
}

}  // namespace
