// The format a JACK server sets, as the back ends report it to the preferences dialog.
//   server_format DRIVER    prints "format: RATE PERIOD", or "format: none"; exit status 0
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/audio_backend.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const uint32_t driver = static_cast<uint32_t>(std::atoi(argv[1]));
  std::unique_ptr<frame::AudioBackend> audio = frame::MakeAudioBackend(driver, [](int, const std::string&) {});
  uint32_t rate = 0;
  uint32_t period = 0;
  if (audio && audio->GetServerFormat(rate, period))
    std::printf("format: %u %u\n", rate, period);
  else
    std::printf("format: none\n");
  return 0;
}
