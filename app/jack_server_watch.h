#pragma once

#include <atomic>

namespace frame {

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
