#include "app/jack_server_watch.h"

#include <jack/jack.h>

#include <memory>
#include <vector>

#include "app/bounded_call.h"
#include "app/jack_look_client.h"

namespace frame {

namespace {

std::atomic<bool> gServerInDoubt{false};

}  // namespace

bool JackServerAnswers(std::chrono::milliseconds limit) {
  static std::atomic<bool> asking{false};
  if (asking.exchange(true)) return false;  // the last question still waits for the server
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const bool ended = RunBounded(
      [answered] {
        // A question that the server must answer itself (opening the look client is one, the
        // first time), asked without opening and closing a client of its own.
        bool answers = false;
        if (jack_client_t* client = JackLookClient()) {
          char* uuid = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
          answers = uuid != nullptr;
          jack_free(uuid);
        }
        answered->store(answers);
        asking.store(false);
      },
      limit);
  const bool answers = ended && answered->load();
  gServerInDoubt.store(!answers);
  return answers;
}

void DoubtJackServer() { gServerInDoubt.store(true); }

bool JackServerMayBeAsked() { return !gServerInDoubt.load() || JackServerAnswers(); }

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

void JackServerWatch::LeaveToLibrary() {
  static auto* kept = new std::vector<JackServerWatch*>;
  kept->push_back(this);  // with its flag, which the abandoned client keeps pointing at
}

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
