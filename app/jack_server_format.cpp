/*
 * Reads the rate and period through the kept look client; a zero in either counts as failure.
 */
#include "app/jack_server_format.h"

#include "app/jack_look_client.h"

namespace frame {

bool ReadJackServerFormat(uint32_t& sampleRate, uint32_t& period) {
  jack_client_t* client = JackLookClient();
  if (!client) return false;
  sampleRate = jack_get_sample_rate(client);
  period = jack_get_buffer_size(client);
  return sampleRate > 0 && period > 0;
}

}  // namespace frame
