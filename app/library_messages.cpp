/*
 * Installs do-nothing handlers for libjack's error and info output and for the ALSA library's
 * errors, discarding those messages.
 */
#include "app/library_messages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace frame {

namespace {

void DropJackMessage(const char*) {}

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietSoundLibraries() {
  jack_set_error_function(&DropJackMessage);
  jack_set_info_function(&DropJackMessage);
  snd_lib_error_set_handler(&DropAlsaMessage);
}

}  // namespace frame
