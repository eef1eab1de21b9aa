#include "app/app_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/app_resources.h"
#include "app/screenshot.h"
#include "app/shell/application.h"
#include "app/shell/combo_box.h"
#include "app/shell/launch.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"
#include "frame/app_plugin.h"
#include "frame/buffer_size_options.h"

using frame::AppHost;
using shell::Window;

shell::Window* gHWND = nullptr;

namespace {

// The editor's background, shown in the client area wherever the editor does not draw.
constexpr double kEditorBackground[3] = {30 / 255.0, 30 / 255.0, 42 / 255.0};

constexpr int kMidiChannelItems = 17;  // "all", then "1" to "16"

AppHost* Host() { return AppHost::sInstance.get(); }

bool StreamRunning(AppHost& host) { return host.GetAudio() && host.GetAudio()->IsStreamRunning(); }

std::string Decimal(uint32_t value) { return std::to_string(static_cast<int>(value)); }

// Selects the last item whose text is name, else the first.
void SelectLastMatching(Window* d, int id, const std::string& name) {
  int found = 0;
  for (int i = 0; i < shell::ComboCount(d, id); ++i)
    if (shell::ComboText(d, id, i) == name) found = i;
  shell::ComboSelect(d, id, found);
}

// Selects the first item whose text is text; nothing when there is none.
void SelectText(Window* d, int id, const std::string& text) {
  for (int i = 0; i < shell::ComboCount(d, id); ++i) {
    if (shell::ComboText(d, id, i) == text) {
      shell::ComboSelect(d, id, i);
      return;
    }
  }
  shell::ComboSelect(d, id, -1);
}

std::string SelectedText(Window* d, int id) { return shell::ComboText(d, id, shell::ComboSelection(d, id)); }

// Selects a channel's item; a channel past the device's last shows the last (a one-channel device
// feeds both sides from its one channel).
void SelectChannel(Window* d, int id, uint32_t channel) {
  shell::ComboSelect(d, id, std::min(static_cast<int>(channel), shell::ComboCount(d, id)) - 1);
}

// Fills a left/right channel pair: left gets "1" to n - 1, right "1" to n; a device with one
// channel offers it on both sides.
void PopulateChannelPair(Window* d, int left, int right, uint32_t channels, uint32_t chanL, uint32_t chanR) {
  shell::ComboReset(d, left);
  shell::ComboReset(d, right);
  const uint32_t leftChannels = channels > 1 ? channels - 1 : channels;
  for (uint32_t k = 1; k <= leftChannels; ++k) shell::ComboAdd(d, left, Decimal(k));
  for (uint32_t k = 1; k <= channels; ++k) shell::ComboAdd(d, right, Decimal(k));
  SelectChannel(d, left, chanL);
  SelectChannel(d, right, chanR);
}

void PopulateSampleRateList(Window* d, AppHost& host, const frame::AudioDeviceInfo& in,
                            const frame::AudioDeviceInfo& out) {
  shell::ComboReset(d, IDC_SAMPLE_RATE);
  for (uint32_t rate : in.sampleRates) {
    for (uint32_t other : out.sampleRates) {
      if (other != rate) continue;
      const int item = shell::ComboAdd(d, IDC_SAMPLE_RATE, Decimal(rate));
      shell::ComboSetData(d, IDC_SAMPLE_RATE, item, rate);
    }
  }
  SelectText(d, IDC_SAMPLE_RATE, Decimal(host.mState.mAudioSampleRate));
}

// The device information of the selected item of a device combo; empty when there is none.
frame::AudioDeviceInfo SelectedDeviceInfo(Window* d, AppHost& host, int id, const std::vector<uint32_t>& ids) {
  frame::AudioDeviceInfo info;
  const int selected = shell::ComboSelection(d, id);
  if (selected >= 0 && selected < static_cast<int>(ids.size()))
    host.GetAudioDeviceInfo(ids[static_cast<size_t>(selected)], info);
  return info;
}

void PopulateDriverSpecificControls(Window* d, AppHost& host) {
  const frame::AppHost::AppState& s = host.mState;
  shell::ComboReset(d, IDC_AUDIO_IN_DEV);
  shell::ComboReset(d, IDC_AUDIO_OUT_DEV);
  for (uint32_t id : host.GetAudioInputDevices()) shell::ComboAdd(d, IDC_AUDIO_IN_DEV, host.GetAudioDeviceName(id));
  for (uint32_t id : host.GetAudioOutputDevices()) shell::ComboAdd(d, IDC_AUDIO_OUT_DEV, host.GetAudioDeviceName(id));
  SelectLastMatching(d, IDC_AUDIO_IN_DEV, s.mAudioInDevice);
  SelectLastMatching(d, IDC_AUDIO_OUT_DEV, s.mAudioOutDevice);

  // A side without devices supports no rate and offers no channels.
  const frame::AudioDeviceInfo in = SelectedDeviceInfo(d, host, IDC_AUDIO_IN_DEV, host.GetAudioInputDevices());
  const frame::AudioDeviceInfo out = SelectedDeviceInfo(d, host, IDC_AUDIO_OUT_DEV, host.GetAudioOutputDevices());
  PopulateChannelPair(d, IDC_IN_CHAN_L, IDC_IN_CHAN_R, in.inputChannels, s.mInChanL, s.mInChanR);
  PopulateChannelPair(d, IDC_OUT_CHAN_L, IDC_OUT_CHAN_R, out.outputChannels, s.mOutChanL, s.mOutChanR);
  PopulateSampleRateList(d, host, in, out);
}

bool ServerSetsThePeriod(const AppHost& host) {
  const std::vector<std::string>& drivers = frame::AudioDriverNames();
  return host.mState.mDriverType < drivers.size() && drivers[host.mState.mDriverType] == "JACK";
}

// The rate and period of the server the driver runs on (JACK), which every stream takes; false
// when there is none or it does not answer.
bool ServerFormat(AppHost& host, uint32_t& rate, uint32_t& period) {
  return host.GetAudio() && host.GetAudio()->GetServerFormat(rate, period);
}

// A server that sets the rate and the period has them shown (and stored) at once, not only after
// a stream has started on them.
void AdoptServerFormat(AppHost& host) {
  uint32_t rate = 0;
  uint32_t period = 0;
  if (!ServerFormat(host, rate, period)) return;
  host.mState.mAudioSampleRate = rate;
  host.mState.mBufferSize = period;
}

void PopulateAudioDialogs(Window* d, AppHost& host) {
  PopulateDriverSpecificControls(d, host);
  shell::ComboReset(d, IDC_BUFFER_SIZE);
  // Under a server only its period can run; the list then holds just that.
  uint32_t rate = 0;
  uint32_t period = 0;
  if (ServerFormat(host, rate, period)) {
    shell::ComboSetData(d, IDC_BUFFER_SIZE, shell::ComboAdd(d, IDC_BUFFER_SIZE, Decimal(period)), period);
  } else {
    for (const std::string& size : frame::kBufferSizeOptions)
      shell::ComboSetData(d, IDC_BUFFER_SIZE, shell::ComboAdd(d, IDC_BUFFER_SIZE, size), std::stoul(size));
  }
  SelectText(d, IDC_BUFFER_SIZE, Decimal(host.mState.mBufferSize));
  // The note keeps its text, hidden or not, so that the dialog leaves room for it either way.
  // While it shows, the size is not the user's to choose: the combo is greyed.
  const bool serverSetsThePeriod = ServerSetsThePeriod(host);
  if (GtkWidget* note = d->Control(IDC_BUFFER_SIZE_NOTE)) {
    gtk_label_set_text(GTK_LABEL(note), kServerSetsThePeriod);
    gtk_widget_set_no_show_all(note, TRUE);
    gtk_widget_set_visible(note, serverSetsThePeriod);
  }
  if (GtkWidget* sizes = d->Control(IDC_BUFFER_SIZE)) gtk_widget_set_sensitive(sizes, !serverSetsThePeriod);
}

// Selects the stored MIDI device; a name that is not offered becomes "off" and is saved.
void SelectMidiDevice(Window* d, AppHost& host, int id, std::string& stored) {
  for (int i = 0; i < shell::ComboCount(d, id); ++i) {
    if (shell::ComboText(d, id, i) == stored) {
      shell::ComboSelect(d, id, i);
      return;
    }
  }
  stored = "off";
  host.UpdateINI();
  shell::ComboSelect(d, id, 0);
}

bool PopulateMidiDialogs(Window* d, AppHost& host) {
  for (int id : {IDC_MIDI_IN_DEV, IDC_MIDI_OUT_DEV, IDC_MIDI_IN_CHAN, IDC_MIDI_OUT_CHAN}) shell::ComboReset(d, id);
  if (!host.HasMidiClients()) return false;
  for (const std::string& name : host.GetMidiInputNames()) shell::ComboAdd(d, IDC_MIDI_IN_DEV, name);
  for (const std::string& name : host.GetMidiOutputNames()) shell::ComboAdd(d, IDC_MIDI_OUT_DEV, name);
  SelectMidiDevice(d, host, IDC_MIDI_IN_DEV, host.mState.mMidiInDevice);
  SelectMidiDevice(d, host, IDC_MIDI_OUT_DEV, host.mState.mMidiOutDevice);
  for (int id : {IDC_MIDI_IN_CHAN, IDC_MIDI_OUT_CHAN}) {
    shell::ComboAdd(d, id, "all");
    for (int channel = 1; channel < kMidiChannelItems; ++channel) shell::ComboAdd(d, id, std::to_string(channel));
  }
  shell::ComboSelect(d, IDC_MIDI_IN_CHAN, static_cast<int>(host.mState.mMidiInChannel));
  shell::ComboSelect(d, IDC_MIDI_OUT_CHAN, static_cast<int>(host.mState.mMidiOutChannel));
  return true;
}

void PopulatePreferencesDialog(Window* d, AppHost& host) {
  for (const std::string& name : frame::AudioDriverNames()) shell::ComboAdd(d, IDC_DRIVER, name);
  shell::ComboSelect(d, IDC_DRIVER, static_cast<int>(host.mState.mDriverType));
  PopulateAudioDialogs(d, host);
  PopulateMidiDialogs(d, host);
}

void OpenAudioConfigTool(Window* d, AppHost& host) {
  const std::vector<std::string>& drivers = frame::AudioDriverNames();
  const uint32_t driver = host.mState.mDriverType;
  const std::string name = driver < drivers.size() ? drivers[driver] : "this driver";
  const char* tool = AudioConfigToolFor(name.c_str());
  if (!tool) {
    shell::MessageBox(d, ("No audio configuration tool is known for " + name + ".").c_str(), "Tolvane");
  } else if (!shell::LaunchProgram(tool)) {
    const std::string text = std::string(tool) + " is not installed. It sets up " + name +
                             " devices; install it with your package manager (for example: apt install " + tool + ").";
    shell::MessageBox(d, text.c_str(), "Tolvane");
  }
}

// Apply: the devices are looked at afresh (a server may have come back), the stream restarts,
// and the dialog shows what now runs.
void ApplySettings(Window* d, AppHost& host) {
  host.RefreshDevices();
  AdoptServerFormat(host);
  host.TryToChangeAudio();
  PopulateAudioDialogs(d, host);
  PopulateMidiDialogs(d, host);
}

// Whether a stream ran when the preferences dialog opened.
bool gStreamRanAtOpen = false;

// Cancel: back to the settings the dialog opened with. The stream is restarted when anything
// changed, and also when the stream that ran at the opening has stopped (a driver change stops it
// even if it ends on the old driver). A stream that did not run then is not tried again: its
// failure has been told already.
void RestoreSavedSettings(AppHost& host) {
  const bool unchanged = AppHost::AudioSettingsInStateAreEqual(host.mState, host.mSavedState) &&
                         AppHost::MIDISettingsInStateAreEqual(host.mState, host.mSavedState);
  if (unchanged) {
    if (gStreamRanAtOpen && !StreamRunning(host)) host.TryToChangeAudio();
    return;
  }
  host.mState = host.mSavedState;
  host.TryToChangeAudioDriverType();
  host.ProbeAudioIO();
  host.TryToChangeAudio();
  host.SelectMIDIDevice(frame::kInput, host.mState.mMidiInDevice.c_str());
  host.SelectMIDIDevice(frame::kOutput, host.mState.mMidiOutDevice.c_str());
}

void OnDriverChanged(Window* d, AppHost& host) {
  const int index = shell::ComboSelection(d, IDC_DRIVER);
  if (index < 0 || static_cast<uint32_t>(index) == host.mState.mDriverType) return;
  host.mState.mDriverType = static_cast<uint32_t>(index);
  host.TryToChangeAudioDriverType();
  host.ProbeAudioIO();
  // A driver without devices of a kind keeps no name of the driver before.
  const std::vector<uint32_t>& inputs = host.GetAudioInputDevices();
  const std::vector<uint32_t>& outputs = host.GetAudioOutputDevices();
  host.mState.mAudioInDevice = inputs.empty() ? std::string() : host.GetAudioDeviceName(inputs.front());
  host.mState.mAudioOutDevice = outputs.empty() ? std::string() : host.GetAudioDeviceName(outputs.front());
  host.mState.mOutChanL = 1;
  host.mState.mOutChanR = 2;
  AdoptServerFormat(host);
  PopulateAudioDialogs(d, host);
}

// The right channel follows the left one and cannot be chosen in its own combo.
void KeepRightChannel(Window* d, int id, uint32_t& chanR, bool changed) {
  if (changed) SelectChannel(d, id, chanR);
  const int selected = shell::ComboSelection(d, id);
  if (selected >= 0) chanR = static_cast<uint32_t>(selected) + 1;
}

void OnCommand(Window* d, AppHost& host, int id, int notification) {
  AppHost::AppState& s = host.mState;
  const bool changed = notification == shell::kNotifySelectionChanged;
  switch (id) {
    case shell::kIdOk:
    case shell::kIdCancel:
      d->EndDialog(id);  // the rest follows in FinishPreferences, once the dialog has gone
      break;
    case IDC_APPLY:
      ApplySettings(d, host);
      break;
    case IDC_DRIVER:
      if (changed) OnDriverChanged(d, host);
      break;
    case IDC_AUDIO_IN_DEV:
      if (!changed) break;
      s.mAudioInDevice = SelectedText(d, id);
      s.mInChanL = 1;
      s.mInChanR = 2;
      PopulateDriverSpecificControls(d, host);
      break;
    case IDC_AUDIO_OUT_DEV:
      if (!changed) break;
      s.mAudioOutDevice = SelectedText(d, id);
      s.mOutChanL = 1;
      s.mOutChanR = 2;
      PopulateDriverSpecificControls(d, host);
      break;
    case IDC_BUFFER_SIZE:
      if (const int i = shell::ComboSelection(d, id); changed && i >= 0)
        s.mBufferSize = static_cast<uint32_t>(shell::ComboData(d, id, i));
      break;
    case IDC_SAMPLE_RATE:
      if (const int i = shell::ComboSelection(d, id); changed && i >= 0)
        s.mAudioSampleRate = static_cast<uint32_t>(shell::ComboData(d, id, i));
      break;
    case IDC_IN_CHAN_L:
    case IDC_OUT_CHAN_L: {
      const int i = shell::ComboSelection(d, id);
      if (!changed || i < 0) break;
      const bool input = id == IDC_IN_CHAN_L;
      (input ? s.mInChanL : s.mOutChanL) = static_cast<uint32_t>(i) + 1;
      (input ? s.mInChanR : s.mOutChanR) = static_cast<uint32_t>(i) + 2;
      SelectChannel(d, input ? IDC_IN_CHAN_R : IDC_OUT_CHAN_R, static_cast<uint32_t>(i) + 2);
      break;
    }
    case IDC_IN_CHAN_R:
      KeepRightChannel(d, id, s.mInChanR, changed);
      break;
    case IDC_OUT_CHAN_R:
      KeepRightChannel(d, id, s.mOutChanR, changed);
      break;
    case IDC_MIDI_IN_DEV:
      if (!changed) break;
      s.mMidiInDevice = SelectedText(d, id);
      host.SelectMIDIDevice(frame::kInput, s.mMidiInDevice.c_str());
      break;
    case IDC_MIDI_OUT_DEV:
      if (!changed) break;
      s.mMidiOutDevice = SelectedText(d, id);
      host.SelectMIDIDevice(frame::kOutput, s.mMidiOutDevice.c_str());
      break;
    case IDC_MIDI_IN_CHAN:
      if (const int i = shell::ComboSelection(d, id); changed && i >= 0) s.mMidiInChannel = static_cast<uint32_t>(i);
      break;
    case IDC_MIDI_OUT_CHAN:
      if (const int i = shell::ComboSelection(d, id); changed && i >= 0) s.mMidiOutChannel = static_cast<uint32_t>(i);
      break;
    case IDC_AUDIO_CONFIG:
      if (notification == shell::kNotifyClicked) OpenAudioConfigTool(d, host);
      break;
    default:
      break;
  }
}

}  // namespace

void FinishPreferences(intptr_t result) {
  AppHost* host = Host();
  if (!host) return;
  host->HoldRetries(false);
  if (result == shell::kIdOk) {
    // After the dialog has closed, so that a failure's message box stands alone.
    host->RefreshDevices();
    if (!(host->mRunningState == host->mState) || !StreamRunning(*host)) host->TryToChangeAudio();
    host->UpdateINI();
  } else if (result == shell::kIdCancel) {
    RestoreSavedSettings(*host);
  }
}

const char* AudioConfigToolFor(const char* driverName) {
  const std::string name = driverName ? driverName : "";
  if (name == "PulseAudio") return "pavucontrol";
  if (name == "JACK") return "qjackctl";
  return nullptr;
}

intptr_t PreferencesDlgProc(Window* dialog, shell::Message message, uintptr_t wParam, intptr_t) {
  AppHost* host = Host();
  switch (message) {
    case shell::Message::kInitDialog:
      if (host) {
        host->HoldRetries(true);  // OK and Apply start the stream; the lists stay as shown
        host->RefreshDevices();  // a server may have come back since the last look
        AdoptServerFormat(*host);
        PopulatePreferencesDialog(dialog, *host);
        host->mSavedState = host->mState;
        gStreamRanAtOpen = StreamRunning(*host);
      }
      return 1;
    case shell::Message::kCommand:
      if (host) {
        OnCommand(dialog, *host, shell::CommandId(wParam), shell::CommandNotification(wParam));
      } else if (shell::CommandId(wParam) == shell::kIdOk || shell::CommandId(wParam) == shell::kIdCancel) {
        dialog->EndDialog(shell::CommandId(wParam));
      }
      return 1;
    default:
      return 0;
  }
}

namespace {

void InitMainWindow(Window* window, AppHost* host) {
  gHWND = window;
  window->SetClientBackground(kEditorBackground[0], kEditorBackground[1], kEditorBackground[2]);
  int width = 900;
  int height = 640;
  if (host) {
    host->OpenWindow(window->ClientArea());
    width = host->GetPlug()->GetEditorWidth();
    height = host->GetPlug()->GetEditorHeight();
  }
  // Centred in the work area of the primary monitor.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, width, height};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  window->SetClientSize(width, height);
  window->Move(area.x + area.width / 2 - width / 2, area.y + area.height / 2 - height / 2);
  window->Show();
  if (host && !host->GetScreenshotPath().empty()) window->SetTimer(kScreenshotTimer, kScreenshotDelayMs);
}

void AboutBox(Window* window, AppHost* host) {
  if (host && host->GetPlug()->OnHostRequestingAboutBox()) return;
  const std::string text = std::string("Tolvane, a physical-modelling synthesiser.\nBuilt on ") + __DATE__;
  shell::MessageBox(window, text.c_str(), "Tolvane");
}

void ManualBox(Window* window, AppHost* host) {
  if (host && host->GetPlug()->OnHostRequestingProductHelp()) return;
  shell::MessageBox(window, "See the manual", "Tolvane");
}

}  // namespace

intptr_t MainDlgProc(Window* window, shell::Message message, uintptr_t wParam, intptr_t lParam) {
  AppHost* host = Host();
  switch (message) {
    case shell::Message::kInitDialog:
      InitMainWindow(window, host);
      return 1;
    case shell::Message::kSize:
      if (wParam != shell::kSizeRestored && wParam != shell::kSizeMaximized) return 0;
      if (host && host->GetPlug()->GetHostResizeEnabled())
        host->GetPlug()->OnParentWindowResize(shell::SizeWidth(lParam), shell::SizeHeight(lParam));
      return 1;
    case shell::Message::kGetMinMaxInfo: {
      if (!host) return 1;
      auto* info = reinterpret_cast<shell::MinMaxInfo*>(lParam);
      const frame::AppPlugin& plug = *host->GetPlug();
      *info = {plug.GetMinWidth(), plug.GetMinHeight(), plug.GetMaxWidth(), plug.GetMaxHeight()};
      return 0;
    }
    case shell::Message::kClose:
      // The terminate path: a dialog or message box still open ends first, and the window goes
      // from an idle callback.
      shell::RequestTerminate();
      return 0;
    case shell::Message::kCommand:
      switch (shell::CommandId(wParam)) {
        case ID_ABOUT:
          AboutBox(window, host);
          break;
        case ID_PREFERENCES:
          FinishPreferences(shell::Window::RunDialog(PreferencesDialogResource(), window, PreferencesDlgProc));
          break;
        case ID_QUIT:
          window->Destroy();
          break;
        case ID_READ_MANUAL:
          ManualBox(window, host);
          break;
        default:
          break;
      }
      return 0;
    case shell::Message::kTimer:
      if (wParam == kScreenshotTimer) {
        window->KillTimer(kScreenshotTimer);
        if (!SaveWindowScreenshot(gHWND, host ? host->GetScreenshotPath().c_str() : nullptr)) SetScreenshotFailed();
        window->Destroy();
      }
      return 0;
    case shell::Message::kDestroy:
      if (host) host->CloseWindow();
      gHWND = nullptr;
      AppHost::sInstance.reset();
      shell::PostQuitMessage(ApplicationExitStatus());
      return 0;
    default:
      return 0;
  }
}
