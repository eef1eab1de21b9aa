#pragma once

#include <cstdint>

namespace shell {

class Window;

// What a window procedure is told. Commands carry the control id in the low 16 bits of wParam and
// the notification code in the high 16 bits; sizes carry the state in wParam and the client width
// and height in the low and high 16 bits of lParam.
enum class Message {
  kInitDialog,     // the controls exist; the window is not shown yet
  kCommand,        // a control, a menu item or a key sent a command
  kClose,          // the window's close button
  kDestroy,        // the window is going away; the last message it gets
  kSize,           // the client area has a new size
  kGetMinMaxInfo,  // lParam points at a MinMaxInfo to fill
  kTimer,          // wParam is the timer id
};

// Notification codes of a command.
constexpr int kNotifyClicked = 0;
constexpr int kNotifySelectionChanged = 1;

// Standard button ids of a dialog.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Size states of kSize.
constexpr int kSizeRestored = 0;
constexpr int kSizeMinimized = 1;
constexpr int kSizeMaximized = 2;

// Answers 1 when it handled a message that expects an answer, else 0 (per message, as the owner
// of the procedure documents it).
using WindowProc = intptr_t (*)(Window* window, Message message, uintptr_t wParam, intptr_t lParam);

// Client-area size limits filled by kGetMinMaxInfo.
struct MinMaxInfo {
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = 0;
  int maxHeight = 0;
};

constexpr uintptr_t MakeCommand(int id, int notification) {
  return (static_cast<uintptr_t>(notification & 0xFFFF) << 16) | static_cast<uintptr_t>(id & 0xFFFF);
}
constexpr int CommandId(uintptr_t wParam) { return static_cast<int>(wParam & 0xFFFF); }
constexpr int CommandNotification(uintptr_t wParam) { return static_cast<int>((wParam >> 16) & 0xFFFF); }
constexpr intptr_t MakeSize(int width, int height) {
  return static_cast<intptr_t>((static_cast<uintptr_t>(height & 0xFFFF) << 16) |
                               static_cast<uintptr_t>(width & 0xFFFF));
}
constexpr int SizeWidth(intptr_t lParam) { return static_cast<int>(static_cast<uintptr_t>(lParam) & 0xFFFF); }
constexpr int SizeHeight(intptr_t lParam) { return static_cast<int>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF); }

}  // namespace shell
