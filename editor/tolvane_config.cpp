#include "editor/tolvane_config.h"

namespace {

// For each project: its name and home page, its role in this build with its licence, an empty
// line. Keep the list true to the build: the libraries the program links for its own code and
// the typefaces it ships, nothing else.
constexpr const char kCredits[] =
    "Tolvane is built on the shoulders of giants.\n"
    "\n"
    "RtAudio - https://github.com/thestk/rtaudio\n"
    "  Audio device input and output (RtAudio licence, MIT-style)\n"
    "\n"
    "RtMidi - https://github.com/thestk/rtmidi\n"
    "  MIDI input and output (RtMidi licence, MIT-style)\n"
    "\n"
    "GTK - https://www.gtk.org\n"
    "  Window shell, menus and dialogs (LGPL 2.1 or later)\n"
    "\n"
    "GLib - https://docs.gtk.org/glib\n"
    "  Main loop and timers (LGPL 2.1 or later)\n"
    "\n"
    "cairo - https://www.cairographics.org\n"
    "  2D vector graphics (LGPL 2.1 or MPL 1.1)\n"
    "\n"
    "FreeType - https://freetype.org\n"
    "  Font rendering (FreeType Licence)\n"
    "\n"
    "Roboto - https://github.com/googlefonts/roboto\n"
    "  Typeface (Apache License 2.0)\n"
    "\n"
    "JetBrains Mono - https://github.com/JetBrains/JetBrainsMono\n"
    "  Monospaced typeface (SIL Open Font License)\n"
    "\n";

}  // namespace

namespace TolvaneConfig {

const BK::ProductInfo kProductInfo = {
    "Tolvane",
    "1.0.0-rc.4",
    "(c) 2026 Brackwell. All rights reserved.",
    "https://tolvane.example",
    "support@tolvane.example",
    "Resonant, physically modelled bells, strings and chimes.",
    kCredits,
    "dev",
};

}  // namespace TolvaneConfig
