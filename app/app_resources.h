#pragma once

#include <span>

#include "app/shell/menu.h"
#include "app/shell/messages.h"
#include "app/shell/resources.h"

// The application's resources: the ids of its dialogs, menu, menu commands and the preferences
// dialog's controls (every id unique across the application), and the tables built from them.

// Dialogs and the resource menu.
constexpr int IDD_DIALOG_MAIN = 40001;
constexpr int IDD_DIALOG_PREF = 40002;
constexpr int IDR_MENU1 = 40004;

// Menu commands.
constexpr int ID_ABOUT = 40005;
constexpr int ID_PREFERENCES = 40006;
constexpr int ID_QUIT = 40007;
constexpr int ID_READ_MANUAL = 40008;
// Debug commands of the resource menu, which the main window's menu bar leaves out.
constexpr int ID_LIVE_EDIT = 40025;
constexpr int ID_SHOW_DRAWN = 40026;
constexpr int ID_SHOW_FPS = 40027;
constexpr int ID_SHOW_BOUNDS = 40028;

// Controls of the preferences dialog.
constexpr int IDC_DRIVER = 40009;
constexpr int IDC_AUDIO_IN_DEV = 40010;
constexpr int IDC_AUDIO_OUT_DEV = 40011;
constexpr int IDC_BUFFER_SIZE = 40012;
constexpr int IDC_SAMPLE_RATE = 40013;
constexpr int IDC_IN_CHAN_L = 40014;
constexpr int IDC_IN_CHAN_R = 40015;
constexpr int IDC_OUT_CHAN_R = 40016;
constexpr int IDC_OUT_CHAN_L = 40017;
constexpr int IDC_MIDI_IN_DEV = 40018;
constexpr int IDC_MIDI_OUT_DEV = 40019;
constexpr int IDC_MIDI_IN_CHAN = 40020;
constexpr int IDC_MIDI_OUT_CHAN = 40021;
constexpr int IDC_AUDIO_CONFIG = 40022;
constexpr int IDC_BUFFER_SIZE_NOTE = 40023;  // a label: who sets the buffer size
constexpr int IDC_APPLY = 40024;

const shell::DialogResource& MainDialogResource();
const shell::DialogResource& PreferencesDialogResource();
std::span<const shell::MenuResourceEntry> ResourceMenu();
// The application's own menu bar: File (Preferences..., Quit) and Help (About, Read Manual).
std::span<const shell::MenuResourceEntry> ApplicationMenu();
// The menu bar the main window gets: the application menu after the resource menu's pop-ups have
// been merged in and their commands taken out again, which leaves it as it was.
shell::MenuBarModel BuildMainMenu();
