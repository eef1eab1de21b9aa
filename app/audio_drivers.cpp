/*
 * Maps indices of the driver list to back ends: index 1 makes the JACK client, and every other
 * index goes to the RtAudio factory.
 */
#include "app/audio_backend.h"

namespace frame {

namespace {

constexpr uint32_t kJackDriver = 1;

}  // namespace

const std::vector<std::string>& AudioDriverNames() {
  static const std::vector<std::string> names = {"PulseAudio", "JACK", "ALSA"};
  return names;
}

std::unique_ptr<AudioBackend> MakeAudioBackend(uint32_t driverIndex, AudioErrorFunc onError) {
  if (driverIndex == kJackDriver) return MakeJackAudioBackend(onError);
  return MakeRtAudioBackend(driverIndex, onError);
}

}  // namespace frame
