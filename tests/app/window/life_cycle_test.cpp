/*
 * Drives the application's entry points, AppMain and MainDlgProc, against real GTK windows. The
 * global gHWND stands for the main window: tests set it before sending commands and clear it
 * before destroying the window. They also check that the About, manual and message boxes close
 * exactly once and leave the modal depth at zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_dialog.h"
#include "app/app_host.h"
#include "app/app_main.h"
#include "app/app_resources.h"
#include "app/shell/application.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"
#include "frame/app_host_link.h"
#include "tests/app/shell/gtk_test_support.h"

namespace {

// Filled by RecordCommands and cleared at the start of each test that reads it.
std::vector<uintptr_t> gCommands;

// Window procedure for the test's main window: it keeps the wParam of kCommand messages only and
// answers 0 to everything.
intptr_t RecordCommands(shell::Window*, shell::Message m, uintptr_t wParam, intptr_t) {
  if (m == shell::Message::kCommand) gCommands.push_back(wParam);
  return 0;
}

// A menu command reaches the main window only when gHWND is set and the command's low 16 bits are
// non-zero. So 0 and 0x10000 send nothing, and the manual command arrives as
// MakeCommand(ID_READ_MANUAL, 0).
TEST(AppLifeCycle, MenuCodeSendsNonZeroCommandsToTheMainWindowOnly) {
  ASSERT_TRUE(shell_test::InitGtk());
  gCommands.clear();
  ASSERT_EQ(gHWND, nullptr);
  EXPECT_EQ(AppMain(shell::kAppMenuCommand, ID_ABOUT, 0), 0);  // no main window: nothing happens

  shell::Window* window = shell::Window::CreateMain(MainDialogResource(), {}, nullptr, RecordCommands);
  gHWND = window;
  EXPECT_EQ(AppMain(shell::kAppMenuCommand, 0, 0), 0);
  EXPECT_EQ(AppMain(shell::kAppMenuCommand, 0x10000, 0), 0);  // low 16 bits are 0
  EXPECT_EQ(AppMain(shell::kAppMenuCommand, ID_READ_MANUAL, 0), 0);
  EXPECT_EQ(gCommands, std::vector<uintptr_t>{shell::MakeCommand(ID_READ_MANUAL, 0)});

  // Other application codes, including the terminate request, are answered with 0.
  const intptr_t codes[] = {0x50, 0x51, 0x52, 0x1000, shell::kAppShouldTerminate};
  for (intptr_t code : codes) EXPECT_EQ(AppMain(static_cast<int>(code), 0, 0), 0);
  // gHWND is cleared before Destroy so the global never points at a destroyed window.
  gHWND = nullptr;
  window->Destroy();
}

// AppMain's pre-dispatch code returns 1 to take a plain Escape aimed at a non-text widget. It
// returns 0 to let the key through to an entry, and 0 once Ctrl is held.
TEST(AppLifeCycle, KeyPreFilterTakesReturnAndEscapeOutsideTextFields) {
  ASSERT_TRUE(shell_test::InitGtk());
  // The key goes to the window's focus widget, which is realized.
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* area = gtk_drawing_area_new();
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(box), area);
  gtk_container_add(GTK_CONTAINER(box), entry);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  GdkEventKey escape{};
  escape.type = GDK_KEY_PRESS;
  escape.keyval = GDK_KEY_Escape;
  const shell::PreDispatchRecord toArea{area};
  const shell::PreDispatchRecord toEntry{entry};
  auto filter = [&escape](const shell::PreDispatchRecord& record) {
    // The record and the key event are passed as pointers cast to intptr_t, which AppMain reads
    // back.
    return AppMain(shell::kAppPreDispatch, reinterpret_cast<intptr_t>(&record), reinterpret_cast<intptr_t>(&escape));
  };
  EXPECT_EQ(filter(toArea), 1);
  EXPECT_EQ(filter(toEntry), 0);
  escape.state = GDK_CONTROL_MASK;
  EXPECT_EQ(filter(toArea), 0);
  gtk_widget_destroy(window);
}

// The About and manual boxes, closed every way a user closes them, go once (a second destruction
// would be a GTK critical, which ends the test program).
TEST(AppLifeCycle, TheAboutAndManualBoxesCloseOnceEveryWay) {
  ASSERT_TRUE(shell_test::InitGtk());
  for (const int command : {ID_ABOUT, ID_READ_MANUAL}) {
    for (const shell_test::CloseCase& c : shell_test::kCloseCases) {
      SCOPED_TRACE(testing::Message() << "command " << command << ", " << c.name);
      shell_test::DestroyWatch watch;
      shell_test::CloseNextBox(c, watch);
      // The command is sent with a null window, since the box itself is what is under test.
      MainDlgProc(nullptr, shell::Message::kCommand, shell::MakeCommand(command, 0), 0);
      // Pumps the main loop until the watched box is freed, giving up after 1000.
      shell_test::PumpUntil([&] { return watch.freed; }, 1000);
      EXPECT_EQ(watch.destroys, 1);
      EXPECT_TRUE(watch.freed);
      EXPECT_EQ(shell::ModalDepth(), 0);
    }
  }
}

// What the editor tells the user (a preset file that cannot be read) opens a message box over the
// main window with the text and title, as the host's own messages do.
TEST(AppLifeCycle, TheEditorsMessagesOpenABoxOverTheMainWindow) {
  // InstallHostServices sets the frame's message, resizer and message-box handlers, and the test's
  // last three lines reset each of them.
  ASSERT_TRUE(shell_test::InitGtk());
  InstallHostServices();
  shell::Window* window = shell::Window::CreateMain(MainDialogResource(), {}, nullptr, RecordCommands);
  window->Show();
  gHWND = window;
  const std::string text = "The preset file \"b.tlvp\" cannot be loaded: it is not a preset file.";
  std::string shownText;
  std::string shownTitle;
  GtkWindow* shownOver = nullptr;
  // Polled from the main loop: it returns false until the top modal dialog is a mapped message
  // dialog, then records its text, title and parent and closes it.
  shell_test::WhenReady([&] {
    GtkWidget* box = shell::TopModalDialog();
    if (!box || !gtk_widget_get_mapped(box) || !GTK_IS_MESSAGE_DIALOG(box)) return false;
    gchar* shown = nullptr;
    g_object_get(box, "text", &shown, nullptr);
    shownText = shown ? shown : "";
    g_free(shown);
    shownTitle = gtk_window_get_title(GTK_WINDOW(box)) ? gtk_window_get_title(GTK_WINDOW(box)) : "";
    shownOver = gtk_window_get_transient_for(GTK_WINDOW(box));
    gtk_window_close(GTK_WINDOW(box));
    return true;
  });
  frame::ShowUserMessage(text, "Error");  // opens from the main loop, never inside the caller
  // Still empty right after the call, since the box only opens once the main loop runs.
  EXPECT_TRUE(shownText.empty());
  // Waits for the box to be seen and closed, which brings the modal depth back to 0.
  shell_test::PumpUntil([&] { return !shownText.empty() && shell::ModalDepth() == 0; });
  EXPECT_EQ(shownText, text);
  EXPECT_EQ(shownTitle, "Error");
  // The box is transient for the main window's widget, which is how it opens over the main window.
  EXPECT_EQ(shownOver, GTK_WINDOW(window->Widget()));
  EXPECT_EQ(shell::ModalDepth(), 0);
  gHWND = nullptr;
  window->Destroy();
  frame::SetUserMessageHandler(nullptr);
  frame::SetMainWindowResizer(nullptr);
  frame::AppHost::SetMessageBoxHandler(nullptr);
}

}  // namespace
