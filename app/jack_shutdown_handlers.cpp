// Every JACK shutdown handler registered in this program, RtAudio's included, runs with thread
// cancellation held off.
//
// The JACK library runs shutdown handlers on a thread that it cancels, asynchronously, when the
// client closes. RtAudio's handler starts a thread that closes the stream and then writes to
// std::cerr: the close cancels the handler wherever it stands, and a cancellation inside the write
// ends the process (std::terminate). Held off, the cancellation takes effect once the handler has
// returned, in the library's own code. This definition takes the place of the library's for every
// caller in the program (the linker exports it, since the shared libraries call it) and registers
// through the library's own.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct ShutdownHandler {
  JackShutdownCallback callback;
  void* arg;
};

void RunWithoutCancellation(void* handler) {
  const auto* h = static_cast<const ShutdownHandler*>(handler);
  int previous = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  h->callback(h->arg);
  pthread_setcancelstate(previous, &previous);
}

}  // namespace

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  using Register = void (*)(jack_client_t*, JackShutdownCallback, void*);
  static const auto libraryRegister = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "jack_on_shutdown"));
  if (!libraryRegister) return;
  // A handler must outlive any thread that may still call it, even at exit: handlers are never
  // freed (a few bytes per client that registers one), and stay reachable for leak checkers.
  static std::mutex lock;
  static auto* handlers = new std::vector<std::unique_ptr<ShutdownHandler>>;
  ShutdownHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    handlers->push_back(std::make_unique<ShutdownHandler>(ShutdownHandler{callback, arg}));
    handler = handlers->back().get();
  }
  libraryRegister(client, &RunWithoutCancellation, handler);
}
