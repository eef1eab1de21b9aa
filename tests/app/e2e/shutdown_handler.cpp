// A JACK client whose shutdown handler does what RtAudio's does: it starts a thread that closes
// the client, then goes on working in the C++ library while the close runs. Against a server that
// is then stopped, it must print "shutdown handler: done" and end with status 0; the handlers
// the application registers run the same way. Exit status 2: no server.
#include <jack/jack.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace {

jack_client_t* gClient = nullptr;
std::atomic<bool> gClosed{false};

void* CloseClient(void*) {
  jack_client_close(gClient);
  gClosed = true;
  return nullptr;
}

void OnShutdown(void*) {
  pthread_t closer;
  if (pthread_create(&closer, nullptr, &CloseClient, nullptr) != 0) return;
  pthread_detach(closer);
  for (int i = 0; i < 2000000; ++i) std::cerr << "";
  std::printf("shutdown handler: done\n");
  std::fflush(stdout);
}

}  // namespace

int main() {
  gClient = jack_client_open("tolvane shutdown test", JackNoStartServer, nullptr);
  if (!gClient) return 2;
  jack_on_shutdown(gClient, &OnShutdown, nullptr);
  if (jack_activate(gClient) != 0) return 2;
  std::printf("client active\n");
  std::fflush(stdout);
  for (int i = 0; i < 100 && !gClosed; ++i) usleep(100000);
  std::printf("client %s\n", gClosed ? "closed" : "not closed");
  return gClosed ? 0 : 1;
}
