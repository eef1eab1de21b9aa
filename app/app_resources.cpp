/*
 * Keeps the application's dialog and menu tables as constant data and hands them out through
 * accessors that return references or spans into that static storage. The preferences dialog lists
 * its buttons, combo boxes, labels and group boxes, each with an id from the header. The menu
 * tables are flat lists in which a kPopup entry opens each pop-up and a kEnd entry closes it.
 * BuildMainMenu loads both menus, merges the resource menu into the application menu and then
 * takes the merged parts out again.
 */
#include "app/app_resources.h"

#include <algorithm>
#include <array>

namespace {

using shell::ControlKind;
using shell::MenuResourceEntry;

// The empty braces give the main dialog no controls of its own.
constexpr shell::DialogResource kMainDialog{IDD_DIALOG_MAIN, "Tolvane", 22, 300, 300, 1.0, {}};

// A brace list shorter than the declared 33 would still compile, leaving the last specs
// value-initialized, so the count must follow the entries. Labels and group boxes use id 0, except
// IDC_BUFFER_SIZE_NOTE, whose text starts empty.
constexpr std::array<shell::ControlSpec, 33> kPreferencesControls = {{
    {shell::kIdOk, ControlKind::kDefaultButton, "OK", 110, 285, 50, 14},
    {IDC_APPLY, ControlKind::kButton, "Apply", 54, 285, 50, 14},
    {shell::kIdCancel, ControlKind::kButton, "Cancel", 166, 285, 50, 14},
    {IDC_DRIVER, ControlKind::kComboBox, nullptr, 20, 35, 100, 100},
    {0, ControlKind::kLabel, "Driver Type", 22, 25, 38, 8},
    {IDC_AUDIO_IN_DEV, ControlKind::kComboBox, nullptr, 20, 65, 100, 200},
    {0, ControlKind::kLabel, "Input Device", 20, 55, 42, 8},
    {IDC_AUDIO_OUT_DEV, ControlKind::kComboBox, nullptr, 20, 95, 100, 200},
    {0, ControlKind::kLabel, "Output Device", 20, 85, 47, 8},
    {IDC_BUFFER_SIZE, ControlKind::kComboBox, nullptr, 135, 35, 65, 100},
    {0, ControlKind::kLabel, "Buffer Size", 137, 25, 46, 8},
    {IDC_SAMPLE_RATE, ControlKind::kComboBox, nullptr, 135, 95, 65, 200},
    {0, ControlKind::kLabel, "Sampling Rate", 135, 85, 47, 8},
    {0, ControlKind::kGroupBox, "Audio Device Settings", 5, 10, 210, 170},
    {IDC_AUDIO_CONFIG, ControlKind::kButton, "Config...", 135, 155, 65, 14},
    {IDC_IN_CHAN_L, ControlKind::kComboBox, nullptr, 20, 125, 40, 200},
    {0, ControlKind::kLabel, "Input 1 (L)", 20, 115, 33, 8},
    {IDC_IN_CHAN_R, ControlKind::kComboBox, nullptr, 65, 126, 40, 200},
    {0, ControlKind::kLabel, "Input 2 (R)", 65, 115, 34, 8},
    {IDC_OUT_CHAN_L, ControlKind::kComboBox, nullptr, 20, 155, 40, 200},
    {0, ControlKind::kLabel, "Output 1 (L)", 20, 145, 38, 8},
    {IDC_OUT_CHAN_R, ControlKind::kComboBox, nullptr, 65, 155, 40, 200},
    {0, ControlKind::kLabel, "Output 2 (R)", 65, 145, 40, 8},
    {0, ControlKind::kGroupBox, "MIDI Device Settings", 5, 190, 210, 85},
    {IDC_MIDI_OUT_DEV, ControlKind::kComboBox, nullptr, 15, 250, 100, 200},
    {0, ControlKind::kLabel, "Output Device", 15, 240, 47, 8},
    {IDC_MIDI_IN_DEV, ControlKind::kComboBox, nullptr, 15, 220, 100, 200},
    {0, ControlKind::kLabel, "Input Device", 15, 210, 42, 8},
    {0, ControlKind::kLabel, "Input Channel", 125, 210, 45, 8},
    {IDC_MIDI_IN_CHAN, ControlKind::kComboBox, nullptr, 125, 220, 50, 200},
    {0, ControlKind::kLabel, "Output Channel", 125, 240, 50, 8},
    {IDC_MIDI_OUT_CHAN, ControlKind::kComboBox, nullptr, 125, 250, 50, 200},
    {IDC_BUFFER_SIZE_NOTE, ControlKind::kLabel, "", 135, 52, 74, 8},
}};
// Built from kPreferencesControls, which must therefore be declared above it and be constexpr
// itself.
constexpr shell::DialogResource kPreferencesDialog{IDD_DIALOG_PREF,     "Preferences", 6, 334, 463, 1.5,
                                                   kPreferencesControls};

// Three pop-ups: File, Debug and Help. Its Quit item has no shortcut text; BuildMainMenu drops
// this File pop-up, so the application menu's Ctrl+Q text is the one that stays.
constexpr std::array<MenuResourceEntry, 14> kResourceMenu = {{
    {MenuResourceEntry::kPopup, "&File", 0},
    {MenuResourceEntry::kItem, "&Preferences...\tCtrl+,", ID_PREFERENCES},
    {MenuResourceEntry::kItem, "&Quit", ID_QUIT},
    {MenuResourceEntry::kEnd, nullptr, 0},
    {MenuResourceEntry::kPopup, "&Debug", 0},
    {MenuResourceEntry::kItem, "&Live Edit Mode\tCtrl+E", ID_LIVE_EDIT},
    {MenuResourceEntry::kItem, "&Show Control Bounds\tCtrl+B", ID_SHOW_BOUNDS},
    {MenuResourceEntry::kItem, "&Show Drawn Area\tCtrl+D", ID_SHOW_DRAWN},
    {MenuResourceEntry::kItem, "&Show FPS\tCtrl+F", ID_SHOW_FPS},
    {MenuResourceEntry::kEnd, nullptr, 0},
    {MenuResourceEntry::kPopup, "&Help", 0},
    {MenuResourceEntry::kItem, "&About", ID_ABOUT},
    {MenuResourceEntry::kItem, "&Read Manual", ID_READ_MANUAL},
    {MenuResourceEntry::kEnd, nullptr, 0},
}};

constexpr std::array<MenuResourceEntry, 8> kApplicationMenu = {{
    {MenuResourceEntry::kPopup, "&File", 0},
    {MenuResourceEntry::kItem, "&Preferences...\tCtrl+,", ID_PREFERENCES},
    {MenuResourceEntry::kItem, "&Quit\tCtrl+Q", ID_QUIT},
    {MenuResourceEntry::kEnd, nullptr, 0},
    {MenuResourceEntry::kPopup, "&Help", 0},
    {MenuResourceEntry::kItem, "&About", ID_ABOUT},
    {MenuResourceEntry::kItem, "&Read Manual", ID_READ_MANUAL},
    {MenuResourceEntry::kEnd, nullptr, 0},
}};

}  // namespace

// Namespace-scope constexpr objects live for the whole program, so these references never dangle.
const shell::DialogResource& MainDialogResource() { return kMainDialog; }
const shell::DialogResource& PreferencesDialogResource() { return kPreferencesDialog; }
std::span<const shell::MenuResourceEntry> ResourceMenu() { return kResourceMenu; }
std::span<const shell::MenuResourceEntry> ApplicationMenu() { return kApplicationMenu; }

shell::MenuBarModel BuildMainMenu() {
  shell::MenuBarModel bar = shell::LoadMenu(kApplicationMenu);
  const shell::MenuBarModel resource = shell::LoadMenu(kResourceMenu);
  // Every pop-up of the resource menu but the last goes in after the first pop-up, in order.
  for (size_t i = 0; i + 1 < resource.size(); ++i) {
    // i runs 0 and 1, skipping Help: i = 0 puts the resource File at index 1, giving [File,
    // resource File, Help]; i = 1 puts Debug at 2, giving [File, resource File, Debug, Help]. The
    // min keeps the index within bar.
    const size_t at = std::min(i + 1, bar.size());
    bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(at), shell::Menu{resource[i].title, resource[i].items});
  }
  // Then their commands come out again, and the emptied pop-ups with them.
  if (bar.size() > 1) {
    // bar[1] is the merged resource File; it is erased below whatever its clean-up leaves in it.
    shell::Menu& file = bar[1];
    shell::DeleteMenuCommand(file, ID_QUIT);
    shell::DeleteMenuCommand(file, ID_PREFERENCES);
    shell::TrimTrailingSeparators(file);
    // Leaves [File, Debug, Help], so Debug is now at index 1.
    bar.erase(bar.begin() + 1);
  }
  if (bar.size() > 1) {
    shell::Menu& debug = bar[1];
    for (int command : {ID_LIVE_EDIT, ID_SHOW_BOUNDS, ID_SHOW_DRAWN, ID_SHOW_FPS})
      shell::DeleteMenuCommand(debug, command);
    shell::TrimTrailingSeparators(debug);
    // Debug goes only if the deletions and trimming left it empty; the bar is then [File, Help]
    // again.
    if (debug.items.empty()) bar.erase(bar.begin() + 1);
  }
  return bar;
}
