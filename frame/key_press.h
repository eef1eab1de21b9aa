#pragma once

#include <string>

namespace frame {

// One key press or release as the editor passes it to its delegate.
struct KeyPress {
  std::string mUtf8;    // the text the key produces, empty for keys without text
  int mVirtualKey = 0;  // virtual key code (27 is Escape)
  bool mShift = false;
  bool mControl = false;
  bool mAlt = false;
};

}  // namespace frame
