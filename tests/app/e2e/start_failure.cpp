// A stream whose start fails only through RtAudio's error callback: the JACK back end opens a
// stream, its server is killed (the pid given), and the start must then answer a failure with
// the back end's reason, although RtAudio's startStream returns normally.
//   start_failure SERVER_PID        exit status 0 when the failure is reported
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/audio_backend.h"

namespace {

int Silence(void* output, void*, uint32_t frames, double, uint32_t, void*) {
  if (output) std::fill_n(static_cast<double*>(output), 2 * frames, 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t server = static_cast<pid_t>(std::atoi(argv[1]));
  std::unique_ptr<frame::AudioBackend> audio =
      frame::MakeAudioBackend(1, [](int, const std::string& text) { std::fprintf(stderr, "error: %s\n", text.c_str()); });
  if (!audio || frame::AudioDriverNames().at(1) != "JACK") return 2;
  uint32_t output = UINT32_MAX;
  for (uint32_t id : audio->GetDeviceIds()) {
    frame::AudioDeviceInfo info;
    if (audio->GetDeviceInfo(id, info) && info.isDefaultOutput) output = id;
  }
  if (output == UINT32_MAX) {
    std::fprintf(stderr, "no output device\n");
    return 2;
  }
  uint32_t frames = 256;
  if (audio->OpenStream({output, 2, 0}, 48000, frames, &Silence, nullptr, "start-failure") != 0) {
    std::fprintf(stderr, "the stream did not open\n");
    return 2;
  }
  kill(server, SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int result = audio->StartStream();
  std::fprintf(stderr, "start: %d, running: %d, reason: %s\n", result, audio->IsStreamRunning() ? 1 : 0,
               audio->LastError().c_str());
  return result != 0 && !audio->IsStreamRunning() && !audio->LastError().empty() ? 0 : 1;
}
