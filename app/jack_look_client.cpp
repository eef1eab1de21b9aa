// Looks at the JACK server go through one client kept open, RtAudio's looks included.
//
// Each client that this process closes risks a fault of the JACK library, which cancels the
// client's threads asynchronously, wherever they stand: a start was seen hung in the close of
// RtAudio's device-listing client, on a lock of the library held by a thread that no longer
// existed, while other programs' clients came and went. Every later open and close in the process
// then waits for ever. RtAudio opens and closes a client for each look at the devices,
// "RtApiJackCount" and "RtApiJackInfo", three at every start.
// This file defines jack_client_open and jack_client_close in place of the library's for every
// caller in the program (the linker exports them, since the shared libraries call them): those two
// names get the kept client, which their close then leaves open. Every other client goes straight
// to the library's own functions.
#include "app/jack_look_client.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

using OpenFunction = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
using CloseFunction = int (*)(jack_client_t*);

OpenFunction LibraryOpen() {
  static const auto open = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "jack_client_open"));
  return open;
}

CloseFunction LibraryClose() {
  static const auto close = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "jack_client_close"));
  return close;
}

bool IsRtAudioLook(const char* name) {
  return name && (std::strcmp(name, "RtApiJackCount") == 0 || std::strcmp(name, "RtApiJackInfo") == 0);
}

std::mutex gLookLock;  // held while a look client opens
// The look client, whose close is a no-op; null once its server went away (written then by the
// library's thread). That client is left to the library, which frees it: its address may come
// back for another client, which then closes as usual.
std::atomic<jack_client_t*> gLookClient{nullptr};

void OnLookServerGone(void* client) {
  auto* expected = static_cast<jack_client_t*>(client);
  gLookClient.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

}  // namespace

namespace frame {

jack_client_t* JackLookClient(jack_status_t* status) {
  std::lock_guard<std::mutex> guard(gLookLock);
  if (jack_client_t* client = gLookClient.load(std::memory_order_acquire)) {
    if (status) *status = jack_status_t{};
    return client;
  }
  const OpenFunction open = LibraryOpen();
  if (!open) return nullptr;
  jack_status_t own{};
  jack_client_t* client = open("tolvane look", JackNoStartServer, status ? status : &own);
  if (!client) return nullptr;
  jack_on_shutdown(client, &OnLookServerGone, client);
  gLookClient.store(client, std::memory_order_release);
  return client;
}

}  // namespace frame

jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  if (IsRtAudioLook(name) && !(options & JackServerName)) return frame::JackLookClient(status);
  const OpenFunction open = LibraryOpen();
  if (!open) {
    if (status) *status = static_cast<jack_status_t>(JackFailure);
    return nullptr;
  }
  if (!(options & JackServerName)) return open(name, options, status);
  va_list arguments;
  va_start(arguments, status);
  const char* server = va_arg(arguments, const char*);
  va_end(arguments);
  return open(name, options, status, server);
}

int jack_client_close(jack_client_t* client) {
  if (client && client == gLookClient.load(std::memory_order_acquire)) return 0;
  const CloseFunction close = LibraryClose();
  return close ? close(client) : -1;
}
