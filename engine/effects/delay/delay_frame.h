#pragma once

namespace BK {

// One wet output frame of the delay.
struct DelayFrame {
  double left = 0.0;
  double right = 0.0;
};

}  // namespace BK
