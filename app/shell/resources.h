#pragma once

#include <span>

namespace shell {

enum class ControlKind {
  kDefaultButton,  // push button activated by Return
  kButton,
  kComboBox,  // drop-down list
  kLabel,
  kGroupBox,  // a titled frame around other controls
};

// One control of a dialog resource. Places are in dialog units, multiplied by the resource's
// scale when the control is built, and moved apart where GTK's text or widgets need more room
// than that gives (DialogUnitMap). A combo box's height is its drop-down list's and does not
// size the closed box.
struct ControlSpec {
  int id;  // 0 for labels and group boxes that nothing addresses
  ControlKind kind;
  const char* text;
  int x;
  int y;
  int width;
  int height;
};

// A dialog as a static table: its client size in pixels (grown with its controls when they need
// more room), title and controls.
struct DialogResource {
  int id;
  const char* title;
  unsigned style;
  int width;
  int height;
  double scale;
  std::span<const ControlSpec> controls;
};

// One entry of a menu resource: a pop-up opens with kPopup (its title) and closes with kEnd;
// between them come its items. Item texts mark the mnemonic with '&' and may end in a tab and an
// accelerator such as "Ctrl+,".
struct MenuResourceEntry {
  enum Kind { kPopup, kItem, kEnd };
  Kind kind;
  const char* text;
  int command;
};

}  // namespace shell
