#pragma once

#include <initializer_list>
#include <vector>

#include "frame/gfx/control.h"

// A row of N labelled segments for an enumerated parameter; segment i stands for the normalised
// value i / (N - 1). A press chooses the segment under the pointer. With a single segment it only
// shows that label, selected. Drawn at 40 % opacity while disabled. The texts are string constants
// owned by the caller.
class SegmentedSwitch : public frame::gfx::Control {
 public:
  SegmentedSwitch(const frame::gfx::Rect& bounds, int paramIdx, std::initializer_list<const char*> labels);

  void Draw(frame::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;

  int NumSegments() const { return static_cast<int>(mLabels.size()); }
  // The segment drawn selected: the normalised value's entry.
  int SelectedSegment() const;

 private:
  float SegmentWidth() const;

  std::vector<const char*> mLabels;
};
