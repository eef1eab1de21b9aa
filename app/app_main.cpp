#include "app/app_main.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_dialog.h"
#include "app/app_host.h"
#include "app/app_resources.h"
#include "app/shell/application.h"
#include "app/shell/messages.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"
#include "frame/app_host_link.h"
#include "frame/gfx/gtk/gtk_view.h"

namespace {

std::string gScreenshotPath;
bool gNoIO = false;

// Messages open from the main loop of their own, never inside the caller: a box that waits for
// the player must not hold up the timer that raised it (the host keeps trying to start a lost
// stream meanwhile). Messages raised before the main window exists wait for it, so that they open
// over the window; the window appears even when the audio set-up failed.
std::vector<std::pair<std::string, std::string>> gPendingMessages;
guint gPendingSource = 0;

gboolean ShowPendingMessages(gpointer) {
  gPendingSource = 0;
  auto pending = std::move(gPendingMessages);
  gPendingMessages.clear();
  if (gPendingSource != 0) g_source_remove(gPendingSource);
  gPendingSource = 0;
  for (const auto& [text, title] : pending) shell::MessageBox(gHWND, text.c_str(), title.c_str());
  return G_SOURCE_REMOVE;
}

void ShowHostMessage(const std::string& text, const std::string& title) {
  gPendingMessages.emplace_back(text, title);
  if ((gHWND || shell::QuitPosted()) && gPendingSource == 0) gPendingSource = g_idle_add(ShowPendingMessages, nullptr);
}

void ResizeMainWindow(int clientWidth, int clientHeight) {
  if (gHWND) gHWND->SetClientSize(clientWidth, clientHeight);
}

// A stream or MIDI clients that their server dropped are noticed here, on the main thread.
gboolean WatchAudioStream(gpointer) {
  if (frame::AppHost::sInstance) frame::AppHost::sInstance->CheckDevices();
  return G_SOURCE_CONTINUE;
}

void LaunchMainWindow() {
  shell::Window* window = shell::Window::CreateMain(
      MainDialogResource(), BuildMainMenu(),
      [](int command) { shell::NotifyApplication(shell::kAppMenuCommand, command); }, MainDlgProc);
  if (window) {
    window->SetClientSize(900, 640);
    window->SetTitle("Tolvane");
  }
  if (!gPendingMessages.empty() && gPendingSource == 0) gPendingSource = g_idle_add(ShowPendingMessages, nullptr);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg == "--screenshot" && i + 1 < argc) {
      options.screenshotPath = argv[i + 1] ? argv[i + 1] : "";
      ++i;
    } else if (arg == "--no-io") {
      options.noIO = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--screenshot" && options.unknownOption.empty()) {
      options.unknownOption = arg;
    }
  }
  return options;
}

const char* const kUsage =
    "Usage: tolvane [--no-io] [--screenshot FILE.png]\n"
    "  --no-io               run without opening audio or MIDI devices\n"
    "  --screenshot FILE.png save a picture of the window to FILE.png and quit\n"
    "  --help                show this text\n";

void InstallHostServices() {
  frame::AppHost::SetMessageBoxHandler(ShowHostMessage);
  // The editor's messages (a preset file that cannot be read) open the same boxes.
  frame::SetUserMessageHandler(ShowHostMessage);
  frame::SetMainWindowResizer(ResizeMainWindow);
}

intptr_t AppMain(int code, intptr_t parm1, intptr_t parm2) {
  switch (code) {
    case shell::kAppInterfaceLoaded: {
      // The editor's view goes into the main window's editor area as a GTK drawing area.
      frame::gfx::gtk::InstallGtkPlatformViews();
      InstallHostServices();
      frame::AppHost* host = frame::AppHost::Create();
      if (!gScreenshotPath.empty()) {
        host->SetScreenshotPath(gScreenshotPath);
        host->SetNoIO(true);
      } else if (gNoIO) {
        host->SetNoIO(true);
      }
      host->Init();
      // A stream needs its fade-out: from here on a stop signal waits for the main loop.
      shell::TakeStopSignalsThroughTerminate();
      host->TryToChangeAudio();
      if (!host->GetNoIO()) g_timeout_add(200, WatchAudioStream, nullptr);
      return 0;
    }
    case shell::kAppLaunched:
      LaunchMainWindow();
      return 0;
    case shell::kAppWillTerminate:
      if (gHWND) gHWND->Destroy();
      return 0;
    case shell::kAppMenuCommand:
      if (gHWND && (parm1 & 0xFFFF) != 0)
        gHWND->Send(shell::Message::kCommand, shell::MakeCommand(static_cast<int>(parm1 & 0xFFFF), 0));
      return 0;
    case shell::kAppPreDispatch:
      return shell::RouteReturnOrEscape(reinterpret_cast<const shell::PreDispatchRecord*>(parm1),
                                        reinterpret_cast<GdkEventKey*>(parm2))
                 ? 1
                 : 0;
    default:
      return 0;
  }
}

int RunTolvane(int argc, char** argv) {
  // GTK's own options (such as --display) are taken out first, without opening a display.
  gtk_parse_args(&argc, &argv);
  const CommandLine options = ParseCommandLine(argc, argv);
  if (!options.unknownOption.empty()) {
    std::fprintf(stderr, "tolvane: unknown option %s\n%s", options.unknownOption.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  gScreenshotPath = options.screenshotPath;
  gNoIO = options.noIO;
  // Nothing here draws with OpenGL; without this GDK probes the GL drivers at start-up, which
  // costs hundreds of milliseconds on a software-rendered display.
  g_setenv("GDK_GL", "disable", FALSE);
  const int status = shell::RunApplication(&argc, &argv, AppMain);
  frame::AppHost::sInstance.reset();  // still there when no window was ever made
  gPendingMessages.clear();
  if (gPendingSource != 0) g_source_remove(gPendingSource);
  gPendingSource = 0;
  return status;
}
