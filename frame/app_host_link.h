#pragma once

#include <cstdint>
#include <string>

namespace frame {

class AppHost;

// The services of the stand-alone host that the plug-in reaches back into, installed by the
// host at start-up. The frame links no window shell and no MIDI library itself; without an
// installed service the host counts as having no MIDI output client or no main window, and
// messages for the user go to standard error.

// Sends one MIDI or system-exclusive message through the host's MIDI output client; false when
// the host has no open output client. Called on the audio thread.
using HostMidiOutputFunc = bool (*)(AppHost* host, const uint8_t* bytes, int size);

// Resizes the main window so that its client area is clientWidth x clientHeight, keeping the
// window's upper-left corner in place; nothing when there is no main window. Main thread.
using MainWindowResizeFunc = void (*)(int clientWidth, int clientHeight);

// Tells the user something the editor cannot show itself, such as a file that cannot be read:
// text and a title, shown in a message box over the main window. Main thread.
using UserMessageFunc = void (*)(const std::string& text, const std::string& title);

void SetHostMidiOutput(HostMidiOutputFunc func);
HostMidiOutputFunc GetHostMidiOutput();
void SetMainWindowResizer(MainWindowResizeFunc func);
MainWindowResizeFunc GetMainWindowResizer();
void SetUserMessageHandler(UserMessageFunc func);
// Through the installed handler, else one line on standard error.
void ShowUserMessage(const std::string& text, const std::string& title);

}  // namespace frame
