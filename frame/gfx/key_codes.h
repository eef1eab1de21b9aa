#pragma once

namespace frame::gfx {

// Virtual key codes carried in KeyPress::mVirtualKey. Letters and digits are their upper-case
// ASCII codes ('A' is 65, '0' is 48).
enum EVirtualKey {
  kVK_NONE = 0,
  kVK_BACK = 8,
  kVK_TAB = 9,
  kVK_RETURN = 13,
  kVK_SHIFT = 16,
  kVK_CONTROL = 17,
  kVK_MENU = 18,  // Alt
  kVK_ESCAPE = 27,
  kVK_SPACE = 32,
  kVK_PRIOR = 33,
  kVK_NEXT = 34,
  kVK_END = 35,
  kVK_HOME = 36,
  kVK_LEFT = 37,
  kVK_UP = 38,
  kVK_RIGHT = 39,
  kVK_DOWN = 40,
  kVK_INSERT = 45,
  kVK_DELETE = 46,
  kVK_F1 = 112,
};

}  // namespace frame::gfx
