/*
 * Opens and closes JACK clients, and runs other server calls, through RunBounded so that a silent
 * server costs the caller at most kAnswerLimit. A call that runs out of time sets gServerHung,
 * which makes CloseJackClient leave clients unclosed until an open succeeds again. JackStallWatch
 * compares the callback count its owner passes in with the server's frame clock.
 */
#include "app/jack_client_open.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "app/bounded_call.h"

namespace frame {

namespace {

constexpr std::chrono::milliseconds kAnswerLimit{2000};

// Set when a call waited out its limit: the server is stopped or hung.
std::atomic<bool> gServerHung{false};

// The bits are checked in a fixed order, so a status with several set is named by the first match:
// JackServerFailed together with JackFailure gives the refused-connection text.
std::string StatusText(jack_status_t status) {
  if (status & JackServerFailed) return "no JACK server is running (the connection was refused)";
  if (status & JackVersionError) return "the JACK server speaks another protocol version";
  if (status & JackShmFailure) return "the JACK server's shared memory cannot be reached";
  if (status & JackServerError) return "the JACK server refused the client";
  if (status & JackInitFailure) return "the JACK client cannot be set up";
  return "the JACK client cannot be opened";
}

}  // namespace

jack_client_t* OpenJackClient(const char* name, std::string& why) {
  // What the opening thread and the caller share; an open that comes too late closes its client.
  struct Attempt {
    std::mutex lock;
    jack_client_t* client = nullptr;
    jack_status_t status{};
    bool abandoned = false;
  };
  // Shared rather than on the stack, since the opening thread may still write here after this call
  // has returned.
  auto attempt = std::make_shared<Attempt>();
  const std::string clientName = name;
  const bool answered = RunBounded(
      [attempt, clientName] {
        jack_status_t status{};
        jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        std::lock_guard<std::mutex> guard(attempt->lock);
        if (attempt->abandoned) {
          if (client) jack_client_close(client);
          return;
        }
        attempt->client = client;
        attempt->status = status;
      },
      kAnswerLimit);
  // Once abandoned is set under this lock, a client that the thread opens afterwards is closed by
  // that thread.
  std::lock_guard<std::mutex> guard(attempt->lock);
  if (!answered) {
    attempt->abandoned = true;
    gServerHung.store(true);
    why = "the JACK server does not answer";
    return nullptr;
  }
  // Only a successful open clears the hung mark, letting CloseJackClient close clients again.
  if (attempt->client) gServerHung.store(false);
  if (!attempt->client) why = StatusText(attempt->status);
  return attempt->client;
}

void CloseJackClient(jack_client_t* client) {
  // While the server is marked hung, nothing is closed, so each close does not wait out the limit
  // again.
  if (!client || gServerHung.load()) return;
  RunJackCall([client] { jack_client_close(client); });
}

bool RunJackCall(std::function<void()> call) {
  if (RunBounded(std::move(call), kAnswerLimit)) return true;
  gServerHung.store(true);
  return false;
}

void JackStallWatch::Reset(jack_client_t* client, uint64_t cycles) {
  mSeenCycles = cycles;
  mSeenAtFrame = jack_last_frame_time(client);
}

bool JackStallWatch::Stalled(jack_client_t* client, uint64_t cycles) {
  constexpr jack_nframes_t kStallPeriods = 8;
  const jack_nframes_t now = jack_last_frame_time(client);
  // A callback run since the last look restarts the wait from the current frame time.
  if (cycles != mSeenCycles) {
    mSeenCycles = cycles;
    mSeenAtFrame = now;
    return false;
  }
  // For example, a 256-frame period at 48000 Hz with mStallSeconds 0.3 gives max(8 × 256 = 2048,
  // 14400) = 14400 frames.
  const jack_nframes_t limit = std::max(kStallPeriods * jack_get_buffer_size(client),
                                        static_cast<jack_nframes_t>(mStallSeconds * jack_get_sample_rate(client)));
  // Unsigned subtraction keeps the difference right when the frame counter wraps.
  return now - mSeenAtFrame >= limit;
}

}  // namespace frame
