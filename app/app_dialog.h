#pragma once

#include <cstdint>

#include "app/shell/messages.h"

namespace shell {
class Window;
}

// The main window; set and cleared by the main window procedure.
extern shell::Window* gHWND;

// The buffer-size note under a driver whose server sets the period.
constexpr const char* kServerSetsThePeriod = "Set by the JACK server";

// Timer of screenshot mode.
constexpr unsigned kScreenshotTimer = 1001;
constexpr unsigned kScreenshotDelayMs = 500;

// The window procedures of the stand-alone host. Both reach the host through
// frame::AppHost::sInstance. Main thread.

// The preferences dialog: edits the host's audio and MIDI settings. Audio changes reach the
// stream on OK (when the settings differ from the running stream's, or no stream runs), Apply
// (always) and Cancel (after changes, or when no stream runs); MIDI device changes at once.
// The devices are looked at afresh when it opens, on Apply and on OK; after Apply it shows the
// rate and buffer size the stream really runs at.
intptr_t PreferencesDlgProc(shell::Window* dialog, shell::Message message, uintptr_t wParam, intptr_t lParam);
// What OK and Cancel do once the dialog has closed (result: the dialog's result): OK restarts the
// stream when needed and writes the settings file; Cancel restores the settings it opened with.
void FinishPreferences(intptr_t result);

// The main window: opens the editor in its client area, centres itself, passes size changes to
// the editor, carries out the menu commands, takes the picture in screenshot mode, and takes the
// host down when it is destroyed.
intptr_t MainDlgProc(shell::Window* window, shell::Message message, uintptr_t wParam, intptr_t lParam);

// The program that configures the devices of an audio driver ("PulseAudio", "JACK"), or null.
const char* AudioConfigToolFor(const char* driverName);
