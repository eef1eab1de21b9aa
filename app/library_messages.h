#pragma once

namespace frame {

// Keeps the sound libraries' own messages (libjack's errors and notes, the ALSA library's errors)
// off the terminal. Probing for a server or a card that is not there is no failure, and a real
// failure reaches the host as an error code or text, which the host reports in a line of its own.
// Safe to call more than once, from the main thread.
void QuietSoundLibraries();

}  // namespace frame
