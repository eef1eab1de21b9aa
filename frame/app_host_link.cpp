/*
 * Keeps the host's three services as process-wide atomic function pointers, where null means the
 * service is absent. Each setter stores with release order and each getter loads with acquire
 * order, so a service installed on the main thread is seen whole by the audio thread.
 */
#include "frame/app_host_link.h"

#include <atomic>
#include <iostream>

namespace frame {

namespace {

// Atomic, since the MIDI sender is read on the audio thread.
std::atomic<HostMidiOutputFunc> gHostMidiOutput{nullptr};
std::atomic<MainWindowResizeFunc> gMainWindowResizer{nullptr};
std::atomic<UserMessageFunc> gUserMessage{nullptr};

}  // namespace

void SetHostMidiOutput(HostMidiOutputFunc func) { gHostMidiOutput.store(func, std::memory_order_release); }

HostMidiOutputFunc GetHostMidiOutput() { return gHostMidiOutput.load(std::memory_order_acquire); }

void SetMainWindowResizer(MainWindowResizeFunc func) { gMainWindowResizer.store(func, std::memory_order_release); }

MainWindowResizeFunc GetMainWindowResizer() { return gMainWindowResizer.load(std::memory_order_acquire); }

void SetUserMessageHandler(UserMessageFunc func) { gUserMessage.store(func, std::memory_order_release); }

void ShowUserMessage(const std::string& text, const std::string& title) {
  // The handler is loaded once into a local, so the test and the call use the same pointer; with
  // none installed, the text goes to standard error after the program name and the title.
  if (UserMessageFunc show = gUserMessage.load(std::memory_order_acquire))
    show(text, title);
  else
    std::cerr << "tolvane: " << title << ": " << text << "\n";
}

}  // namespace frame
