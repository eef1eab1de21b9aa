#include "app/jack_server_watch.h"

#include <jack/jack.h>

#include <vector>

namespace frame {

JackServerWatch::JackServerWatch() : mGone(new std::atomic<bool>(false)) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("tolvane watch", JackNoStartServer, &status);
  if (!client) return;
  jack_on_shutdown(client, &OnShutdown, mGone);
  mClient = client;
}

namespace {

// The flags of watches whose server went away, kept for the library's abandoned clients.
std::vector<std::atomic<bool>*>& KeptFlags() {
  static auto* flags = new std::vector<std::atomic<bool>*>;
  return *flags;
}

}  // namespace

JackServerWatch::~JackServerWatch() {
  if (mClient && ServerGone()) {
    KeptFlags().push_back(mGone);  // the abandoned client keeps pointing at it
    return;
  }
  if (mClient) jack_client_close(static_cast<jack_client_t*>(mClient));
  delete mGone;
}

void JackServerWatch::OnShutdown(void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true, std::memory_order_release); }

}  // namespace frame
