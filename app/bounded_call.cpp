/*
 * Runs work on a detached thread and waits, at most limit, for the flag that thread sets when
 * done.
 */
#include "app/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace frame {

bool RunBounded(std::function<void()> work, std::chrono::milliseconds limit) {
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  // Shared ownership keeps the mutex, flag and condition variable alive for a thread that outlives
  // this call.
  auto state = std::make_shared<State>();
  std::thread([state, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mutex);
  return state->ended.wait_for(lock, limit, [&] { return state->done; });
}

}  // namespace frame
