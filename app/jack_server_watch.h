#pragma once

#include <atomic>
#include <chrono>

namespace frame {

// How long the host waits for a JACK server to answer before it treats it as hung.
inline constexpr std::chrono::milliseconds kJackAnswerLimit{2000};

// Whether the default JACK server answers a question within the limit; never starts one. A server
// that is stopped (not dead) keeps the asking thread waiting: that thread goes on by itself, and
// later questions are answered false at once until it returns. The answer also settles the doubt
// below.
bool JackServerAnswers(std::chrono::milliseconds limit = kJackAnswerLimit);
// Marks the server as in doubt (a stream on it stopped without a word).
void DoubtJackServer();
// True when the server is not in doubt, or answers: calls that wait for the server may be made.
bool JackServerMayBeAsked();

// Watches a JACK server through a client of its own, with no ports and never activated: the
// server's shutdown notice (it quit or was killed) marks it as gone. Clients of a server that is
// gone must never be touched again: the JACK library crashes in their port calls, and frees
// them on its own when the next client opens.
class JackServerWatch {
 public:
  // Connects to the running default server; never starts one.
  JackServerWatch();
  // Closes the watching client, unless its server is gone (it is then left to the library).
  ~JackServerWatch();
  JackServerWatch(const JackServerWatch&) = delete;
  JackServerWatch& operator=(const JackServerWatch&) = delete;

  bool Connected() const { return mClient != nullptr; }
  // Instead of deleting the watch (its server does not answer): it is kept, with its client left
  // to the library. Call on a watch that its owner let go of.
  void LeaveToLibrary();
  // Any thread.
  bool ServerGone() const { return mGone->load(std::memory_order_acquire); }

 private:
  static void OnShutdown(void* gone);

  void* mClient = nullptr;  // jack_client_t
  // Written by the library's thread; kept (not freed) once the server is gone, since the
  // library keeps the pointer with the abandoned client.
  std::atomic<bool>* mGone;
};

}  // namespace frame
