#pragma once

#include <chrono>
#include <functional>

namespace frame {

// Runs work on a thread of its own and waits for it at most limit. Work that takes longer (a
// call into a server that does not answer) goes on by itself and ends whenever it can; it must
// own everything it touches. True when the work ended in time.
bool RunBounded(std::function<void()> work, std::chrono::milliseconds limit);

}  // namespace frame
