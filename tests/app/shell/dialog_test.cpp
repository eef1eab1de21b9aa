/*
 * Runs a five-control test dialog through the shell's modal dialog loop and checks its layout,
 * combo box and button behaviour, and every way of ending it. Run installs an init hook through
 * the global gOnInit, polls until the dialog is mapped, then calls the test's action inside the
 * running loop; a timer ends the loop if the action does not. RecordingProc logs every message
 * into gEvents, which Commands filters. Message boxes, single destruction on each way of closing,
 * and refusing modal loops are tested last, the last in a child process.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/shell/combo_box.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"
#include "tests/app/shell/dialog_fit.h"
#include "tests/app/shell/gtk_test_support.h"

namespace {

using shell::ControlKind;
using shell::Message;

// Control ids the procedure and the tests address; the label and group box share id 0.
constexpr int kCombo = 100;
constexpr int kApply = 101;

// KeepsTheTable pairs this table's entries by index with the dialog's children, so the order here
// is the order compared there.
constexpr std::array<shell::ControlSpec, 5> kControls = {{
    {shell::kIdOk, ControlKind::kDefaultButton, "OK", 110, 85, 50, 14},
    {kApply, ControlKind::kButton, "Apply", 54, 85, 50, 14},
    {kCombo, ControlKind::kComboBox, nullptr, 20, 35, 100, 100},
    {0, ControlKind::kLabel, "Driver Type", 22, 25, 38, 8},
    {0, ControlKind::kGroupBox, "Settings", 5, 10, 210, 70},
}};
// The 334 x 160 and 1.5 here are what the first test compares the client area's size request and
// the scaled control places against.
constexpr shell::DialogResource kDialog{7, "Test dialog", 6, 334, 160, 1.5, kControls};

// One message as the procedure received it, with its wParam.
struct Event {
  Message message;
  uintptr_t wParam;
};

// What the test dialog's procedure saw; the procedure fills its combo box at init.
std::vector<Event> gEvents;
// Set by Run before each dialog to capture the window and run a test's own init; SetUp clears it.
std::function<void(shell::Window*)> gOnInit;

// At init the combo gets three items, item 2 gets the data 48000 and item 1 is selected, all
// before the test's init hook runs. OK and Cancel commands end the dialog with their id as the
// result; every other message returns 0.
intptr_t RecordingProc(shell::Window* w, Message m, uintptr_t wParam, intptr_t) {
  gEvents.push_back({m, wParam});
  if (m == Message::kInitDialog) {
    for (const char* item : {"alpha", "beta", "gamma"}) shell::ComboAdd(w, kCombo, item);
    shell::ComboSetData(w, kCombo, 2, 48000);
    shell::ComboSelect(w, kCombo, 1);
    if (gOnInit) gOnInit(w);
    return 1;
  }
  if (m == Message::kCommand &&
      (shell::CommandId(wParam) == shell::kIdOk || shell::CommandId(wParam) == shell::kIdCancel)) {
    w->EndDialog(shell::CommandId(wParam));
    return 1;
  }
  return 0;
}

// Only the wParams of command messages, in the order they arrived.
std::vector<uintptr_t> Commands() {
  std::vector<uintptr_t> out;
  for (const Event& e : gEvents)
    if (e.message == Message::kCommand) out.push_back(e.wParam);
  return out;
}

class ShellDialog : public ::testing::Test {
 protected:
  // gEvents and gOnInit are globals, so each test starts by clearing what a previous test left.
  void SetUp() override {
    ASSERT_TRUE(shell_test::InitGtk());
    gEvents.clear();
    gOnInit = nullptr;
  }
  // Runs the dialog; act runs once the dialog is shown and allocated, and must end it.
  // init, when given, runs at the end of the procedure's init.
  intptr_t Run(std::function<void(shell::Window*)> act, std::function<void(shell::Window*)> init = nullptr) {
    shell::Window* dialog = nullptr;
    // The dialog pointer is only known once the procedure's init runs, so the hook stores it for
    // the polling check below.
    gOnInit = [&dialog, init](shell::Window* w) {
      dialog = w;
      if (init) init(w);
    };
    // Polls every 10 ms from inside the modal loop; the action runs once, after init has stored
    // the window and GTK has mapped it.
    shell_test::WhenReady([&] {
      if (!dialog || !gtk_widget_get_mapped(dialog->Widget())) return false;
      act(dialog);
      return true;
    });
    // A failing check must not leave the loop running.
    const guint guard = g_timeout_add(
        5000,
        +[](gpointer) -> gboolean {
          // Records the failure and ends the topmost modal loop with -1; it returns CONTINUE so it
          // keeps firing until removed after RunDialog returns.
          ADD_FAILURE() << "the dialog was not ended";
          if (GtkWidget* top = shell::TopModalDialog()) shell::EndModalLoop(top, -1);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    // Blocks in the modal loop until the action or a close ends the dialog, then gives the value
    // passed to EndDialog.
    const intptr_t result = shell::Window::RunDialog(kDialog, nullptr, RecordingProc);
    g_source_remove(guard);
    return result;
  }
};

// The table is crowded for GTK's text and widgets (a label narrower than its text, a combo box
// and buttons lower than GTK draws them): the controls move apart, keeping the table's order.
TEST_F(ShellDialog, ControlsKeepTheTableAndFitTheirTextAndWidgets) {
  Run([](shell::Window* d) {
    EXPECT_TRUE(shell_test::KeepsTheTable(d->ClientArea(), kControls, 1.5));
    EXPECT_TRUE(shell_test::WidgetsFitTheDialog(d->Widget(), d->ClientArea()));
    for (const shell::ControlSpec& spec : kControls) {
      // Controls with id 0 are skipped because Control(0) resolves to only the first of them.
      if (spec.id == 0) continue;
      SCOPED_TRACE(spec.id);
      GtkWidget* w = d->Control(spec.id);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(GTK_IS_COMBO_BOX_TEXT(w), spec.kind == ControlKind::kComboBox);
    }
    // The client area asks for at least the resource's size, even though the controls were moved
    // apart.
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(d->ClientArea(), &width, &height);
    EXPECT_GE(width, 334);
    EXPECT_GE(height, 160);
    d->EndDialog(5);
  });
}

// A control that the procedure keeps hidden at init stays hidden, and has its room when shown.
TEST_F(ShellDialog, AControlHiddenAtInitStaysHiddenAndFitsWhenShown) {
  Run(
      [](shell::Window* d) {
        // Hidden in the init hook below, before the dialog was shown.
        GtkWidget* label = d->Control(0);  // "Driver Type", the first control without an id
        ASSERT_TRUE(GTK_IS_LABEL(label));
        EXPECT_FALSE(gtk_widget_get_visible(label));
        gtk_widget_show(label);
        // Waits until the shown label has been given real room by a new allocation before checking
        // the layout.
        EXPECT_TRUE(shell_test::PumpUntil([&] { return gtk_widget_get_allocated_width(label) > 1; }));
        EXPECT_TRUE(shell_test::WidgetsFitTheDialog(d->Widget(), d->ClientArea()));
        d->EndDialog(5);
      },
      [](shell::Window* d) {
        // Without no_show_all, showing the whole dialog would make the label visible again.
        gtk_widget_set_no_show_all(d->Control(0), TRUE);
        gtk_widget_hide(d->Control(0));
      });
}

TEST_F(ShellDialog, InitComesFirstAndEndDialogGivesTheResult) {
  // The value passed to EndDialog comes back from RunDialog, and the procedure's first message is
  // init and its last is destroy.
  EXPECT_EQ(Run([](shell::Window* d) { d->EndDialog(42); }), 42);
  ASSERT_FALSE(gEvents.empty());
  EXPECT_EQ(gEvents.front().message, Message::kInitDialog);
  EXPECT_EQ(gEvents.back().message, Message::kDestroy);
}

TEST_F(ShellDialog, SelectionsFromCodeAreSilentAndUserChoicesNotify) {
  Run([](shell::Window* d) {
    // Item 1 was selected by the procedure at init.
    EXPECT_EQ(shell::ComboSelection(d, kCombo), 1);
    shell::ComboSelect(d, kCombo, 2);
    // An index past the three items clears the selection, so -1 is reported.
    shell::ComboSelect(d, kCombo, 7);  // out of range: nothing selected
    EXPECT_EQ(shell::ComboSelection(d, kCombo), -1);
    shell::ComboReset(d, kCombo);
    shell::ComboAdd(d, kCombo, "one");
    shell::ComboAdd(d, kCombo, "two");
    shell::ComboSelect(d, kCombo, 0);
    // None of the selections, resets or additions made through the shell functions produced a
    // command message.
    EXPECT_TRUE(Commands().empty());

    // Setting the active item on the GTK widget directly stands for a user's choice and must
    // produce exactly one selection-changed command.
    gtk_combo_box_set_active(GTK_COMBO_BOX(d->Control(kCombo)), 1);  // as the user's choice arrives
    EXPECT_EQ(Commands(), std::vector<uintptr_t>{shell::MakeCommand(kCombo, shell::kNotifySelectionChanged)});
    EXPECT_EQ(shell::ComboText(d, kCombo, 1), "two");
    d->EndDialog(0);
  });
}

TEST_F(ShellDialog, ComboItemsKeepTheirData) {
  Run([](shell::Window* d) {
    EXPECT_EQ(shell::ComboCount(d, kCombo), 3);
    EXPECT_EQ(shell::ComboData(d, kCombo, 2), 48000);
    // An item without data, and an index past the end, both give 0.
    EXPECT_EQ(shell::ComboData(d, kCombo, 0), 0);
    EXPECT_EQ(shell::ComboData(d, kCombo, 9), 0);
    EXPECT_EQ(shell::ComboText(d, kCombo, 0), "alpha");
    EXPECT_EQ(shell::ComboText(d, kCombo, -1), "");
    // An unknown control id gives -1 rather than failing.
    EXPECT_EQ(shell::ComboSelection(d, 4242), -1);  // no such control
    d->EndDialog(0);
  });
}

TEST_F(ShellDialog, ButtonsSendClicks) {
  const intptr_t result = Run([](shell::Window* d) {
    // Apply is neither OK nor Cancel, so the procedure returns 0 and the dialog keeps running
    // until OK ends it; both clicks arrive as commands with notify code 0.
    gtk_button_clicked(GTK_BUTTON(d->Control(kApply)));
    gtk_button_clicked(GTK_BUTTON(d->Control(shell::kIdOk)));
  });
  EXPECT_EQ(result, shell::kIdOk);
  EXPECT_EQ(Commands(), (std::vector<uintptr_t>{shell::MakeCommand(kApply, 0), shell::MakeCommand(shell::kIdOk, 0)}));
}

TEST_F(ShellDialog, TheDefaultButtonIsTheWindowsDefault) {
  Run([](shell::Window* d) {
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(d->Widget())), d->Control(shell::kIdOk));
    d->EndDialog(0);
  });
}

TEST_F(ShellDialog, EscapeAndTheCloseButtonActAsCancel) {
  // Each case runs a full dialog of its own; SetUp runs only once for the loop, hence the clearing
  // of gEvents below.
  const struct {
    const char* name;
    void (*act)(GtkWidget*);
  } cases[] = {
      {"escape", [](GtkWidget* w) { gtk_bindings_activate(G_OBJECT(w), GDK_KEY_Escape, GdkModifierType(0)); }},
      {"close button", [](GtkWidget* w) { gtk_window_close(GTK_WINDOW(w)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gEvents.clear();
    // Both ways reach the procedure as a Cancel command, which ends the dialog with kIdCancel.
    EXPECT_EQ(Run([&c](shell::Window* d) { c.act(d->Widget()); }), shell::kIdCancel);
    EXPECT_EQ(Commands(), std::vector<uintptr_t>{shell::MakeCommand(shell::kIdCancel, 0)});
  }
}

TEST_F(ShellDialog, MessageBoxRunsModallyOverItsOwner) {
  std::string text;
  // Runs inside MessageBox's modal loop, reading the box's title and message text and answering
  // OK.
  shell_test::WhenReady([&] {
    GtkWidget* box = shell::TopModalDialog();
    if (!box || !gtk_widget_get_mapped(box)) return false;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Error");
    gchar* t = nullptr;
    g_object_get(box, "text", &t, nullptr);
    text = t ? t : "";
    g_free(t);
    // Exactly one modal loop runs while the box is shown, and none once MessageBox has returned.
    EXPECT_EQ(shell::ModalDepth(), 1);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    return true;
  });
  EXPECT_EQ(shell::MessageBox(nullptr, "Please check the audio settings", "Error"), shell::kIdOk);
  EXPECT_EQ(text, "Please check the audio settings");
  EXPECT_EQ(shell::ModalDepth(), 0);
}

// GTK destroys a dialog on its delete event unless told otherwise; a second destruction of the
// freed box would be a use of freed memory (and a GTK critical, fatal under the tests).
TEST_F(ShellDialog, EveryWayOfClosingAMessageBoxDestroysItOnce) {
  for (const shell_test::CloseCase& c : shell_test::kCloseCases) {
    SCOPED_TRACE(c.name);
    shell_test::DestroyWatch watch;
    shell_test::CloseNextBox(c, watch);
    EXPECT_EQ(shell::MessageBox(nullptr, "Please check the audio settings", "Error"), shell::kIdOk);
    // Waits up to a second for the box to be freed, which may come after MessageBox has returned.
    shell_test::PumpUntil([&] { return watch.freed; }, 1000);
    EXPECT_EQ(watch.destroys, 1);
    EXPECT_TRUE(watch.freed);
    EXPECT_EQ(shell::ModalDepth(), 0);
  }
}

TEST_F(ShellDialog, EveryWayOfClosingADialogDestroysItOnce) {
  for (const shell_test::CloseCase& c : shell_test::kCloseCases) {
    SCOPED_TRACE(c.name);
    shell_test::DestroyWatch watch;
    const intptr_t result = Run([&](shell::Window* d) {
      watch.Watch(d->Widget());
      c.close(d->Widget());
    });
    // Only the "ok" case ends with kIdOk; the close button and Escape end with kIdCancel.
    EXPECT_EQ(result, std::string(c.name) == "ok" ? shell::kIdOk : shell::kIdCancel);
    shell_test::PumpUntil([&] { return watch.freed; }, 1000);
    EXPECT_EQ(watch.destroys, 1);
    EXPECT_TRUE(watch.freed);
  }
}

// Refusing modal loops cannot be undone, so it runs in a child process of its own.
TEST(ShellModalDeathTest, TerminationEndsRunningLoopsAndRefusesNewOnes) {
  // The threadsafe style re-runs the test binary for the child, so GTK is initialised fresh there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!shell_test::InitGtk()) std::exit(2);
        static bool done = false;
        static int depthWhenDone = -1;
        shell_test::OnIdle([] {
          // Queued to run inside the first MessageBox's loop; the callback records when it ran and
          // the loop depth at that moment.
          shell::RefuseModalLoops(0, [] {
            done = true;
            depthWhenDone = shell::ModalDepth();
          });
        });
        const intptr_t first = shell::MessageBox(nullptr, "first", "t");
        const bool doneInsideLoop = done;
        const intptr_t later = shell::Window::RunDialog(kDialog, nullptr, RecordingProc);
        shell_test::PumpUntil([] { return done; });
        std::exit(first == 0 && later == 0 && !doneInsideLoop && done && depthWhenDone == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
