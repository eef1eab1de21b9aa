// Runs the stand-alone host without a window: settings from $HOME, audio and MIDI as they say,
// until SIGTERM or SIGINT, or for the given number of seconds. Prints the callbacks' xrun count
// when it stops. Exit status: 0 when the stream ran, 2 when no stream opened.
// What the preferences dialog would do, by signal: SIGHUP opens it (a fresh look at the devices,
// whose lists are printed), SIGUSR1 is OK (a fresh look at the devices, then the stream started
// unless it runs as set), SIGUSR2 chooses the MIDI input given with --midi-input, else the stored
// one again, SIGWINCH is Apply. --param INDEX=VALUE sets a parameter (normalised) before the stream starts;
// --sequencer PATH names the device whose presence means an ALSA sequencer.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "frame/app_plugin.h"

namespace {

gboolean Quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

gboolean Watch(gpointer) {
  if (frame::AppHost::sInstance) frame::AppHost::sInstance->CheckDevices();
  return G_SOURCE_CONTINUE;
}

gboolean PressOk(gpointer) {
  frame::AppHost& host = *frame::AppHost::sInstance;
  host.RefreshDevices();
  const bool running = host.GetAudio() && host.GetAudio()->IsStreamRunning();
  if (!(host.mRunningState == host.mState) || !running) host.TryToChangeAudio();
  std::fprintf(stderr, "host: OK: stream %s\n", host.GetAudio() && host.GetAudio()->IsStreamRunning() ? "running" : "not running");
  return G_SOURCE_CONTINUE;
}

// One line: the title, then each name between bars.
void PrintList(const char* title, const std::vector<std::string>& names) {
  std::string line = std::string("host: ") + title + ":";
  for (const std::string& name : names) line += " |" + name + "|";
  std::fprintf(stderr, "%s\n", line.c_str());
}

gboolean OpenPreferences(gpointer) {
  frame::AppHost& host = *frame::AppHost::sInstance;
  host.RefreshDevices();
  std::vector<std::string> inputs, outputs;
  for (uint32_t id : host.GetAudioInputDevices()) inputs.push_back(host.GetAudioDeviceName(id));
  for (uint32_t id : host.GetAudioOutputDevices()) outputs.push_back(host.GetAudioDeviceName(id));
  PrintList("audio inputs", inputs);
  PrintList("audio outputs", outputs);
  PrintList("MIDI inputs", host.GetMidiInputNames());
  PrintList("MIDI outputs", host.GetMidiOutputNames());
  return G_SOURCE_CONTINUE;
}

// Apply: a fresh look at the devices, and the stream started again as set.
gboolean Apply(gpointer) {
  frame::AppHost& host = *frame::AppHost::sInstance;
  host.RefreshDevices();
  host.TryToChangeAudio();
  std::fprintf(stderr, "host: Apply: stream %s\n",
               host.GetAudio() && host.GetAudio()->IsStreamRunning() ? "running" : "not running");
  return G_SOURCE_CONTINUE;
}

std::string gMidiInputChoice;

gboolean ChooseMidiInputAgain(gpointer) {
  frame::AppHost& host = *frame::AppHost::sInstance;
  if (!gMidiInputChoice.empty()) host.mState.mMidiInDevice = gMidiInputChoice;
  const bool opened = host.SelectMIDIDevice(frame::kInput, host.mState.mMidiInDevice.c_str());
  std::fprintf(stderr, "host: MIDI input chosen again: %s\n", opened ? "open" : "not open");
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0.0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    if (std::string(argv[i]) == "--midi-input") gMidiInputChoice = argv[i + 1];
    if (std::string(argv[i]) == "--sequencer") frame::AppHost::SetSequencerDevice(argv[i + 1]);
  }

  frame::AppHost* host = frame::AppHost::Create();
  host->Init();
  // --param INDEX=VALUE: a parameter set (normalised) before the stream starts.
  for (int i = 1; i + 1 < argc; ++i) {
    int index = 0;
    double value = 0.0;
    if (std::string(argv[i]) == "--param" && std::sscanf(argv[i + 1], "%d=%lf", &index, &value) == 2)
      host->GetPlug()->SetParameterValue(index, value);
  }
  const bool running = host->TryToChangeAudio();
  std::fprintf(stderr, "host: stream %s at %.0f Hz, %u frames\n", running ? "running" : "not running",
               host->GetStreamSampleRate(), host->GetStreamBufferSize());
  std::fflush(stderr);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, Quit, loop);
  g_unix_signal_add(SIGINT, Quit, loop);
  g_unix_signal_add(SIGHUP, OpenPreferences, nullptr);
  g_unix_signal_add(SIGUSR1, PressOk, nullptr);
  g_unix_signal_add(SIGUSR2, ChooseMidiInputAgain, nullptr);
  g_unix_signal_add(SIGWINCH, Apply, nullptr);
  g_timeout_add(200, Watch, nullptr);  // as the application's timer
  if (seconds > 0) g_timeout_add(static_cast<guint>(seconds * 1000), Quit, loop);
  if (running) g_main_loop_run(loop);
  g_main_loop_unref(loop);

  std::printf("xruns %u\n", host->GetXrunCount());
  std::fflush(stdout);
  frame::AppHost::sInstance.reset();
  return running ? 0 : 2;
}
