#pragma once

#include <span>
#include <utility>
#include <vector>

namespace shell {

// Dialog units to pixels along one axis of a dialog. Every coordinate is scaled, and where a
// control needs more pixels than its scaled span gives (its text, or the toolkit's smallest size of
// the widget), every coordinate from the end of that span on moves out by what is missing. So the
// table keeps its order and its rows and columns, no gap becomes narrower than scaled, and every
// span is at least as long as its control needs.
class DialogUnitMap {
 public:
  // A control's extent along the axis in dialog units (from < to), and the pixels it needs.
  struct Span {
    double from;
    double to;
    int minPixels;
  };

  DialogUnitMap(double scale, std::span<const Span> spans);

  // The pixel of a coordinate (not rounded); rises with the coordinate, at least at the scale.
  double operator()(double units) const;

 private:
  double mScale;
  std::vector<std::pair<double, double>> mStops;  // (units, pixels), ascending
};

}  // namespace shell
