// Looks at a JACK server as the host makes them at every start, from its preferences and at quit:
// the device list (RtAudio's own looks), the server's format and whether the server answers. The
// program opens no client for them but the one it keeps for looking: an observer client counts the
// clients that the server registers meanwhile. Once the script has replaced the server, the looks
// must reach the new one.
//   look_client GO_FILE    prints "looked: ..." twice, the second time after GO_FILE appears;
//                          exit status 1 when a check fails, 2 without a server
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/audio_backend.h"
#include "app/jack_server_format.h"
#include "app/jack_server_watch.h"

namespace {

std::atomic<int> gRegistered{0};

void OnClientRegistration(const char*, int registered, void*) {
  if (registered) gRegistered.fetch_add(1);
}

uint32_t JackDriverIndex() {
  const std::vector<std::string>& names = frame::AudioDriverNames();
  for (uint32_t i = 0; i < names.size(); ++i)
    if (names[i] == "JACK") return i;
  return 0;
}

// Ten rounds of every look; false (with the reason printed) when one fails.
bool LookTenTimes(const char* when) {
  for (int round = 0; round < 10; ++round) {
    std::unique_ptr<frame::AudioBackend> audio = frame::MakeAudioBackend(JackDriverIndex(), [](int, const std::string&) {});
    bool system = false;
    for (uint32_t id : audio->GetDeviceIds()) {
      frame::AudioDeviceInfo info;
      if (audio->GetDeviceInfo(id, info) && info.name == "system" && info.outputChannels == 2) system = true;
    }
    uint32_t rate = 0;
    uint32_t period = 0;
    const bool format = frame::ReadJackServerFormat(rate, period);
    const bool answers = frame::JackServerAnswers();
    if (round == 0) std::printf("looked %s: format %u %u\n", when, rate, period);
    if (!system || !format || !answers) {
      std::printf("FAIL %s, round %d: system device %d, format %d, answers %d\n", when, round, system, format, answers);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  jack_client_t* observer = jack_client_open("tolvane look observer", JackNoStartServer, nullptr);
  if (!observer) return 2;
  jack_set_client_registration_callback(observer, &OnClientRegistration, nullptr);
  if (jack_activate(observer) != 0) return 2;
  if (!LookTenTimes("before")) return 1;
  usleep(300000);  // registrations reach the observer through its own thread
  std::printf("clients registered while looking: %d\n", gRegistered.load());
  std::fflush(stdout);
  if (gRegistered.load() != 1) return 1;
  // The observer's server is replaced now: its client is never touched again.
  for (int i = 0; i < 300 && access(argv[1], F_OK) != 0; ++i) usleep(100000);
  if (access(argv[1], F_OK) != 0) return 1;
  return LookTenTimes("after") ? 0 : 1;
}
