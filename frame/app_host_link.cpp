#include "frame/app_host_link.h"

#include <atomic>

namespace frame {

namespace {

// Atomic, since the MIDI sender is read on the audio thread.
std::atomic<HostMidiOutputFunc> gHostMidiOutput{nullptr};
std::atomic<MainWindowResizeFunc> gMainWindowResizer{nullptr};

}  // namespace

void SetHostMidiOutput(HostMidiOutputFunc func) { gHostMidiOutput.store(func, std::memory_order_release); }

HostMidiOutputFunc GetHostMidiOutput() { return gHostMidiOutput.load(std::memory_order_acquire); }

void SetMainWindowResizer(MainWindowResizeFunc func) { gMainWindowResizer.store(func, std::memory_order_release); }

MainWindowResizeFunc GetMainWindowResizer() { return gMainWindowResizer.load(std::memory_order_acquire); }

}  // namespace frame
