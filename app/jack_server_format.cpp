#include "app/jack_server_format.h"

#include <jack/jack.h>

namespace frame {

bool ReadJackServerFormat(uint32_t& sampleRate, uint32_t& period) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("tolvane probe", JackNoStartServer, &status);
  if (!client) return false;
  sampleRate = jack_get_sample_rate(client);
  period = jack_get_buffer_size(client);
  jack_client_close(client);
  return sampleRate > 0 && period > 0;
}

}  // namespace frame
