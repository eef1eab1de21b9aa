#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_dialog.h"
#include "app/app_host.h"
#include "app/app_main.h"
#include "app/app_resources.h"
#include "app/shell/combo_box.h"
#include "app/shell/modal.h"
#include "app/shell/window.h"
#include "tests/app/fake_audio_backend.h"
#include "tests/app/shell/dialog_fit.h"
#include "tests/app/shell/gtk_test_support.h"

namespace {

using frame::AppHost;
using frame::AudioDeviceInfo;
using frame::FakeAudioBackend;

AudioDeviceInfo Device(const char* name, uint32_t in, uint32_t out, std::vector<uint32_t> rates, bool isDefault) {
  AudioDeviceInfo info;
  info.name = name;
  info.inputChannels = in;
  info.outputChannels = out;
  info.isDefaultInput = info.isDefaultOutput = isDefault;
  info.sampleRates = std::move(rates);
  return info;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Items(shell::Window* d, int id) {
  std::vector<std::string> items;
  for (int i = 0; i < shell::ComboCount(d, id); ++i) items.push_back(shell::ComboText(d, id, i));
  return items;
}

std::string Selected(shell::Window* d, int id) { return shell::ComboText(d, id, shell::ComboSelection(d, id)); }

// "Set by the JACK server" is shown.
bool NoteShown(shell::Window* d) {
  GtkWidget* note = d->Control(IDC_BUFFER_SIZE_NOTE);
  return gtk_widget_get_visible(note) && gtk_label_get_text(GTK_LABEL(note)) == std::string(kServerSetsThePeriod);
}

// The buffer size can be chosen (the combo is not greyed).
bool BufferSizeChoosable(shell::Window* d) { return gtk_widget_is_sensitive(d->Control(IDC_BUFFER_SIZE)); }

// A user's choice in a combo box, and a click.
void Choose(shell::Window* d, int id, int index) { gtk_combo_box_set_active(GTK_COMBO_BOX(d->Control(id)), index); }
void Click(shell::Window* d, int id) { gtk_button_clicked(GTK_BUTTON(d->Control(id))); }

// The host with the fake audio back end (its stream runs on a thread of its own, so stops fade
// out for real), a HOME of its own with a settings file, and the preferences dialog driven as a
// user would.
class AppPreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell_test::InitGtk());
    char pattern[] = "/tmp/app_preferences_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    if (const char* home = std::getenv("HOME")) oldHome_ = home;
    setenv("HOME", home_.c_str(), 1);
    const std::string folder = home_ + "/Library/Application Support/tolvane";
    std::filesystem::create_directories(folder);
    ini_ = folder + "/settings.ini";
    std::ofstream(ini_) << "[audio]\ndriver=0\nindev= Card A\noutdev= Card B\nsr=48000\nbuffer=512\n"
                           "[midi]\nindev=off\noutdev=off\n";
    FakeAudioBackend::sDevices = {
        {1, Device("Maker: Card A", 8, 8, {44100, 48000, 96000}, true)},
        {2, Device("Maker: Card B", 2, 2, {96000, 48000, 22050, 44100}, false)},
    };
    FakeAudioBackend::sThreaded = true;
    AppHost::SetAudioBackendFactory(&FakeAudioBackend::Make);
    // A message shown while a dialog is still open is marked.
    AppHost::SetMessageBoxHandler([](const std::string& text, const std::string&) {
      Messages().push_back(shell::ModalDepth() > 0 ? text + " [over the dialog]" : text);
    });
    Messages().clear();
    host_ = AppHost::Create();
    host_->Init();
    ASSERT_TRUE(host_->TryToChangeAudio());
  }
  void TearDown() override {
    AppHost::sInstance.reset();
    FakeAudioBackend::sThreaded = false;
    FakeAudioBackend::sForcedFrames = 0;
    FakeAudioBackend::sForcedRate = 0;
    FakeAudioBackend::sOpenFails = false;
    FakeAudioBackend::sServerRate = FakeAudioBackend::sServerPeriod = 0;
    AppHost::SetAudioBackendFactory(nullptr);
    AppHost::SetMessageBoxHandler(nullptr);
    if (oldHome_.empty()) {
      unsetenv("HOME");
    } else {
      setenv("HOME", oldHome_.c_str(), 1);
    }
    std::filesystem::remove_all(home_);
  }

  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }

  // Opens the dialog as the main window's Preferences command does (OK writes the settings
  // file); act runs once it is shown and must end it.
  void Run(std::function<void(shell::Window*)> act) {
    shell_test::WhenReady([act] {
      GtkWidget* top = shell::TopModalDialog();
      if (!top || !gtk_widget_get_mapped(top)) return false;
      act(shell::Window::FromWidget(top));
      return true;
    });
    MainDlgProc(nullptr, shell::Message::kCommand, shell::MakeCommand(ID_PREFERENCES, 0), 0);
  }

  static bool Streaming() {
    AppHost* host = AppHost::sInstance.get();
    return host && host->GetAudio() && host->GetAudio()->IsStreamRunning();
  }
  static int Opens() { return FakeAudioBackend::sLast ? FakeAudioBackend::sLast->openAttempts : -1; }

  AppHost* host_ = nullptr;
  std::string home_;
  std::string oldHome_;
  std::string ini_;
};

TEST_F(AppPreferences, EveryControlOfTheTableKeepsItsPlaceInTheTable) {
  Run([](shell::Window* d) {
    const shell::DialogResource& resource = PreferencesDialogResource();
    ASSERT_EQ(resource.controls.size(), 33u);
    GList* children = gtk_container_get_children(GTK_CONTAINER(d->ClientArea()));
    EXPECT_EQ(g_list_length(children), 33u);
    int index = 0;
    for (GList* c = children; c; c = c->next, ++index) {  // built in table order
      const shell::ControlSpec& spec = resource.controls[static_cast<size_t>(index)];
      SCOPED_TRACE(testing::Message() << "control " << index << " id " << spec.id);
      GtkWidget* w = GTK_WIDGET(c->data);
      if (spec.id != 0) {
        EXPECT_EQ(w, d->Control(spec.id));
      }
      EXPECT_EQ(GTK_IS_COMBO_BOX_TEXT(w), spec.kind == shell::ControlKind::kComboBox);
    }
    g_list_free(children);
    // The same rows and columns in the same order, at least at the scaled places and sizes.
    EXPECT_TRUE(shell_test::KeepsTheTable(d->ClientArea(), resource.controls, resource.scale));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d->Widget())), "Preferences");
    Click(d, shell::kIdCancel);
  });
}

// GTK's labels, combo boxes and buttons need more room than the table's dialog units give: every
// widget, a frame's title too, lies inside the dialog and none overlaps another (a frame holds
// its controls). Also with device names far longer than their combo boxes.
TEST_F(AppPreferences, EveryWidgetFitsInsideTheDialogAndNoneOverlapsAnother) {
  for (const bool longNames : {false, true}) {
    SCOPED_TRACE(longNames ? "long device names" : "short device names");
    if (longNames) {
      FakeAudioBackend::sDevices = {
          {1, Device("A maker with a long name: An audio interface with a very long name (hw:1,0)", 8, 8,
                     {44100, 48000}, true)},
      };
      host_->TryToChangeAudioDriverType();  // a new back end, which finds the devices
      host_->ProbeAudioIO();
    }
    Run([](shell::Window* d) {
      EXPECT_TRUE(shell_test::WidgetsFitTheDialog(d->Widget(), d->ClientArea()));
      Click(d, shell::kIdCancel);
    });
  }
}

// The right-hand margin of every group box to the dialog's edge.
std::vector<int> GroupMargins(shell::Window* d) {
  std::vector<int> margins;
  for (const shell_test::PlacedWidget& p : shell_test::PlacedChildren(d->Widget(), d->ClientArea()))
    if (GTK_IS_FRAME(p.widget))
      margins.push_back(gtk_widget_get_allocated_width(d->Widget()) - p.rect.x - p.rect.width);
  return margins;
}

// Under JACK, "Set by the JACK server" ends well inside its group; and when a long device name
// widens the dialog, the groups widen with it, keeping their margins. The dialog opens under
// JACK, and also comes to it from another driver.
TEST_F(AppPreferences, GroupsHoldTheServerNoteAndWidenWithTheDialog) {
  std::vector<int> margins;
  int shortWidth = 0;
  for (const bool opensUnderJack : {true, false}) {
    for (const bool longNames : {false, true}) {
      SCOPED_TRACE(longNames ? "long device names" : "short device names");
      SCOPED_TRACE(opensUnderJack ? "opens under JACK" : "JACK chosen");
      FakeAudioBackend::sDevices = {{1, Device("Maker: Card A", 8, 8, {44100, 48000}, true)}};
      if (longNames) {
        FakeAudioBackend::sDevices = {
            {1, Device("Maker: Focusrite Scarlett 18i20 USB Audio Interface 3rd Gen, hw USB 0", 8, 8, {44100, 48000},
                       true)},
        };
      }
      host_->mState.mDriverType = opensUnderJack ? 1 : 0;
      host_->TryToChangeAudioDriverType();
      host_->ProbeAudioIO();
      Run([&](shell::Window* d) {
        Choose(d, IDC_DRIVER, 1);
        shell_test::PumpFor(300);  // the new size is allocated
        ASSERT_TRUE(NoteShown(d));
        GtkWidget* audioGroup = nullptr;
        for (const shell_test::PlacedWidget& p : shell_test::PlacedChildren(d->Widget(), d->ClientArea()))
          if (GTK_IS_FRAME(p.widget) && !audioGroup) audioGroup = p.widget;
        ASSERT_NE(audioGroup, nullptr);
        GdkRectangle note{0, 0, gtk_widget_get_allocated_width(d->Control(IDC_BUFFER_SIZE_NOTE)), 0};
        gtk_widget_translate_coordinates(d->Control(IDC_BUFFER_SIZE_NOTE), audioGroup, 0, 0, &note.x, &note.y);
        EXPECT_LE(note.x + note.width + 6, gtk_widget_get_allocated_width(audioGroup));
        EXPECT_TRUE(shell_test::WidgetsFitTheDialog(d->Widget(), d->ClientArea()));
        const shell::DialogResource& resource = PreferencesDialogResource();
        EXPECT_TRUE(shell_test::KeepsTheTable(d->ClientArea(), resource.controls, resource.scale));
        const int width = gtk_widget_get_allocated_width(d->Widget());
        std::printf("dialog %d px wide, group margins", width);
        for (int m : GroupMargins(d)) std::printf(" %d", m);
        std::printf("\n");
        if (longNames) {
          EXPECT_GT(width, shortWidth);
          EXPECT_EQ(GroupMargins(d), margins);
        } else {
          shortWidth = width;
          margins = GroupMargins(d);
          EXPECT_EQ(margins.size(), 2u);
        }
        Click(d, shell::kIdCancel);
      });
    }
  }
}

// Config... without the driver's tool installed tells so in a box over the dialog; every way of
// closing it destroys it once (a second destruction would be a GTK critical, which ends the test).
TEST_F(AppPreferences, TheConfigMessageClosesOnceEveryWay) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", home_.c_str(), 1);  // no configuration tool in it
  for (const shell_test::CloseCase& c : shell_test::kCloseCases) {
    SCOPED_TRACE(c.name);
    shell_test::DestroyWatch watch;
    Run([&](shell::Window* d) {
      shell_test::CloseNextBox(c, watch, d->Widget());
      Click(d, IDC_AUDIO_CONFIG);  // returns when the box has closed
      EXPECT_EQ(shell::ModalDepth(), 1);
      Click(d, shell::kIdCancel);
    });
    shell_test::PumpUntil([&] { return watch.freed; }, 1000);
    EXPECT_EQ(watch.destroys, 1);
    EXPECT_TRUE(watch.freed);
  }
  setenv("PATH", path.c_str(), 1);
}

TEST_F(AppPreferences, CombosShowTheSettingsAndTheDevices) {
  Run([](shell::Window* d) {
    EXPECT_EQ(Items(d, IDC_DRIVER), frame::AudioDriverNames());
    EXPECT_EQ(shell::ComboSelection(d, IDC_DRIVER), 0);
    EXPECT_EQ(Items(d, IDC_AUDIO_IN_DEV), (std::vector<std::string>{" Card A", " Card B"}));
    EXPECT_EQ(Selected(d, IDC_AUDIO_IN_DEV), " Card A");
    EXPECT_EQ(Selected(d, IDC_AUDIO_OUT_DEV), " Card B");
    EXPECT_EQ(shell::ComboCount(d, IDC_BUFFER_SIZE), 11);
    EXPECT_EQ(Selected(d, IDC_BUFFER_SIZE), "512");
    // Rates of the input device that the output device offers too, in the input's order.
    EXPECT_EQ(Items(d, IDC_SAMPLE_RATE), (std::vector<std::string>{"44100", "48000", "96000"}));
    EXPECT_EQ(shell::ComboData(d, IDC_SAMPLE_RATE, 1), 48000);
    EXPECT_EQ(Selected(d, IDC_SAMPLE_RATE), "48000");
    // Card A has 8 inputs: the left list stops one short, the right one goes to 8.
    EXPECT_EQ(shell::ComboCount(d, IDC_IN_CHAN_L), 7);
    EXPECT_EQ(shell::ComboCount(d, IDC_IN_CHAN_R), 8);
    EXPECT_EQ(Selected(d, IDC_IN_CHAN_L), "1");
    EXPECT_EQ(Selected(d, IDC_IN_CHAN_R), "2");
    EXPECT_EQ(shell::ComboCount(d, IDC_OUT_CHAN_L), 1);  // Card B has 2 outputs
    EXPECT_EQ(Items(d, IDC_OUT_CHAN_R), (std::vector<std::string>{"1", "2"}));
    Click(d, shell::kIdCancel);
  });
}

TEST_F(AppPreferences, RightChannelFollowsTheLeftAndCannotBeChosenAlone) {
  Run([this](shell::Window* d) {
    Choose(d, IDC_IN_CHAN_L, 3);  // "4"
    EXPECT_EQ(host_->mState.mInChanL, 4u);
    EXPECT_EQ(host_->mState.mInChanR, 5u);
    EXPECT_EQ(Selected(d, IDC_IN_CHAN_R), "5");
    Choose(d, IDC_IN_CHAN_R, 0);
    EXPECT_EQ(Selected(d, IDC_IN_CHAN_R), "5");
    EXPECT_EQ(host_->mState.mInChanR, 5u);
    Choose(d, IDC_OUT_CHAN_R, 0);
    EXPECT_EQ(host_->mState.mOutChanR, 2u);
    Click(d, shell::kIdCancel);
  });
  EXPECT_EQ(host_->mState.mInChanL, 1u);
}

TEST_F(AppPreferences, ANewDeviceRefillsItsListsAndResetsItsChannels) {
  Run([this](shell::Window* d) {
    Choose(d, IDC_IN_CHAN_L, 2);
    Choose(d, IDC_AUDIO_IN_DEV, 1);  // Card B: 2 inputs
    EXPECT_EQ(host_->mState.mAudioInDevice, " Card B");
    EXPECT_EQ(host_->mState.mInChanL, 1u);
    EXPECT_EQ(host_->mState.mInChanR, 2u);
    EXPECT_EQ(shell::ComboCount(d, IDC_IN_CHAN_R), 2);
    EXPECT_EQ(Items(d, IDC_SAMPLE_RATE), (std::vector<std::string>{"96000", "48000", "22050", "44100"}));
    Click(d, shell::kIdCancel);
  });
}

TEST_F(AppPreferences, OkWithoutChangesRestartsNothingAndLeavesTheFile) {
  const std::string before = ReadFile(ini_);
  struct stat st {};
  ASSERT_EQ(stat(ini_.c_str(), &st), 0);
  const auto modified = st.st_mtim;
  const int opens = Opens();
  Run([](shell::Window* d) { Click(d, shell::kIdOk); });
  EXPECT_EQ(Opens(), opens);
  EXPECT_TRUE(Streaming());
  EXPECT_EQ(ReadFile(ini_), before);
  ASSERT_EQ(stat(ini_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, modified.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, modified.tv_nsec);
}

TEST_F(AppPreferences, ApplyRestartsEveryTimeAndWritesNothing) {
  const std::string before = ReadFile(ini_);
  const int opens = Opens();
  Run([](shell::Window* d) {
    Choose(d, IDC_BUFFER_SIZE, 5);  // "256"
    Click(d, IDC_APPLY);
    Click(d, IDC_APPLY);
    EXPECT_EQ(FakeAudioBackend::sLast->frames, 256u);
    Click(d, shell::kIdOk);
  });
  EXPECT_EQ(Opens(), opens + 2);  // OK finds the running stream on the settings
  EXPECT_TRUE(Streaming());
  EXPECT_NE(ReadFile(ini_).find("buffer=256"), std::string::npos);
  EXPECT_EQ(before.find("buffer=256"), std::string::npos);
}

TEST_F(AppPreferences, OkWithANewBufferSizeRestartsAndSaves) {
  Run([](shell::Window* d) {
    Choose(d, IDC_BUFFER_SIZE, 8);  // "2048"
    Click(d, shell::kIdOk);
  });
  EXPECT_TRUE(Streaming());
  EXPECT_EQ(FakeAudioBackend::sLast->frames, 2048u);
  EXPECT_NE(ReadFile(ini_).find("buffer=2048"), std::string::npos);
}

TEST_F(AppPreferences, CancelRestoresTheSettingsAndWritesNothing) {
  const std::string before = ReadFile(ini_);
  Run([](shell::Window* d) {
    Choose(d, IDC_BUFFER_SIZE, 8);
    Choose(d, IDC_SAMPLE_RATE, 2);
    Click(d, IDC_APPLY);
    Click(d, shell::kIdCancel);
  });
  EXPECT_EQ(host_->mState.mBufferSize, 512u);
  EXPECT_EQ(host_->mState.mAudioSampleRate, 48000u);
  EXPECT_EQ(FakeAudioBackend::sLast->frames, 512u);
  EXPECT_EQ(FakeAudioBackend::sLast->rate, 48000u);
  EXPECT_TRUE(Streaming());
  EXPECT_EQ(ReadFile(ini_), before);
}

// Audio that failed to start (no server on a first start) is not tried again by a Cancel that
// changed nothing, so its message box does not come back; a changed setting is tried.
TEST_F(AppPreferences, CancelWithoutChangesLeavesAFailedStreamAlone) {
  FakeAudioBackend::sOpenFails = true;
  host_->CloseAudio();
  EXPECT_FALSE(host_->TryToChangeAudio());
  Messages().clear();
  const int opens = Opens();
  Run([](shell::Window* d) { Click(d, shell::kIdCancel); });
  EXPECT_EQ(Opens(), opens);
  EXPECT_TRUE(Messages().empty());
  Run([](shell::Window* d) {
    Choose(d, IDC_BUFFER_SIZE, 8);
    Click(d, shell::kIdCancel);
  });
  EXPECT_GT(Opens(), 0);  // on a new back end
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Please check the audio settings", 0), 0u) << Messages()[0];
  FakeAudioBackend::sOpenFails = false;
}

// A driver change stops the stream; coming back to the first driver leaves the settings as they
// were, and the instrument must not stay silent after either button.
TEST_F(AppPreferences, DriverThereAndBackThenOkOrCancelKeepsTheStreamRunning) {
  for (const int button : {shell::kIdOk, shell::kIdCancel}) {
    SCOPED_TRACE(button == shell::kIdOk ? "OK" : "Cancel");
    Run([button](shell::Window* d) {
      Choose(d, IDC_DRIVER, 1);
      EXPECT_FALSE(Streaming());
      EXPECT_EQ(shell::ComboCount(d, IDC_BUFFER_SIZE), 11);
      Choose(d, IDC_DRIVER, 0);
      Click(d, button);
    });
    EXPECT_EQ(host_->mState.mDriverType, 0u);
    EXPECT_TRUE(Streaming());
  }
}

// Under JACK the server sets the period and the rate: as soon as JACK is chosen and its server
// answers, the combos show them, the buffer list holds only the server's period, the dialog says
// who sets the size, and OK stores what runs.
TEST_F(AppPreferences, UnderJackTheCombosShowTheServersRateAndPeriodAtOnce) {
  FakeAudioBackend::sServerRate = FakeAudioBackend::sForcedRate = 44100;
  FakeAudioBackend::sServerPeriod = FakeAudioBackend::sForcedFrames = 256;
  Run([this](shell::Window* d) {
    EXPECT_FALSE(NoteShown(d));
    EXPECT_TRUE(BufferSizeChoosable(d));
    EXPECT_EQ(shell::ComboCount(d, IDC_BUFFER_SIZE), 11);
    Choose(d, IDC_DRIVER, 1);
    ASSERT_EQ(Selected(d, IDC_DRIVER), "JACK");
    EXPECT_TRUE(NoteShown(d));
    EXPECT_FALSE(BufferSizeChoosable(d));  // greyed while the note says who sets it
    EXPECT_EQ(Items(d, IDC_BUFFER_SIZE), std::vector<std::string>{"256"});
    EXPECT_EQ(Selected(d, IDC_BUFFER_SIZE), "256");
    EXPECT_EQ(Selected(d, IDC_SAMPLE_RATE), "44100");
    EXPECT_EQ(host_->mState.mBufferSize, 256u);
    EXPECT_EQ(host_->mState.mAudioSampleRate, 44100u);
    Click(d, IDC_APPLY);
    EXPECT_TRUE(Streaming());
    EXPECT_EQ(FakeAudioBackend::sLast->frames, 256u);
    EXPECT_EQ(Items(d, IDC_BUFFER_SIZE), std::vector<std::string>{"256"});
    EXPECT_EQ(Selected(d, IDC_SAMPLE_RATE), "44100");
    EXPECT_FALSE(BufferSizeChoosable(d));
    Click(d, shell::kIdOk);
  });
  EXPECT_TRUE(Streaming());
  const std::string file = ReadFile(ini_);
  EXPECT_NE(file.find("buffer=256"), std::string::npos) << file;
  EXPECT_NE(file.find("sr=44100"), std::string::npos) << file;
  EXPECT_NE(file.find("driver=1"), std::string::npos) << file;
  EXPECT_TRUE(Messages().empty());
  // Opened again under the running server: nothing to restart.
  const int opens = Opens();
  Run([](shell::Window* d) {
    EXPECT_EQ(Items(d, IDC_BUFFER_SIZE), std::vector<std::string>{"256"});
    EXPECT_TRUE(NoteShown(d));
    EXPECT_FALSE(BufferSizeChoosable(d));
    Click(d, shell::kIdOk);
  });
  EXPECT_EQ(Opens(), opens);
  FakeAudioBackend::sServerRate = FakeAudioBackend::sServerPeriod = 0;
}

// JACK without a server that answers: the list keeps every size, greyed, since the server sets
// the size all the same; the stream takes what the server gives when it starts, and the list
// shows it. Back on a driver that takes the size asked for, the combo can be chosen again.
TEST_F(AppPreferences, UnderJackWithoutAServerAnswerTheBufferListKeepsEverySizeGreyed) {
  FakeAudioBackend::sForcedFrames = 256;
  Run([this](shell::Window* d) {
    Choose(d, IDC_DRIVER, 1);
    EXPECT_TRUE(NoteShown(d));
    EXPECT_FALSE(BufferSizeChoosable(d));
    EXPECT_EQ(shell::ComboCount(d, IDC_BUFFER_SIZE), 11);
    EXPECT_EQ(Selected(d, IDC_BUFFER_SIZE), "512");
    Click(d, IDC_APPLY);
    EXPECT_EQ(Selected(d, IDC_BUFFER_SIZE), "256");
    EXPECT_FALSE(BufferSizeChoosable(d));
    Choose(d, IDC_DRIVER, 0);
    EXPECT_FALSE(NoteShown(d));
    EXPECT_TRUE(BufferSizeChoosable(d));
    Choose(d, IDC_BUFFER_SIZE, 3);  // "128"
    EXPECT_EQ(host_->mState.mBufferSize, 128u);
    Click(d, shell::kIdCancel);
  });
}

// A client with one port (a metronome's output) offers that channel on both sides.
TEST_F(AppPreferences, AOneChannelDeviceShowsItsChannel) {
  FakeAudioBackend::sDevices.push_back({3, Device("Metronome", 1, 0, {44100, 48000}, false)});
  host_->ProbeAudioIO();
  Run([this](shell::Window* d) {
    Choose(d, IDC_AUDIO_IN_DEV, 2);
    ASSERT_EQ(Selected(d, IDC_AUDIO_IN_DEV), "Metronome");
    for (const int id : {IDC_IN_CHAN_L, IDC_IN_CHAN_R}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(Items(d, id), std::vector<std::string>{"1"});
      EXPECT_EQ(Selected(d, id), "1");
    }
    Choose(d, IDC_IN_CHAN_L, 0);
    EXPECT_EQ(Selected(d, IDC_IN_CHAN_R), "1");
    EXPECT_EQ(host_->mState.mInChanL, 1u);
    Click(d, shell::kIdCancel);
  });
}

// A driver without devices keeps none of the earlier driver's device names, and the failed start
// on OK shows its box once, after the dialog has closed.
TEST_F(AppPreferences, ADriverWithoutDevicesStoresNoOtherDriversNames) {
  Run([](shell::Window* d) {
    FakeAudioBackend::sDevices.clear();
    Choose(d, IDC_DRIVER, 2);
    EXPECT_EQ(shell::ComboCount(d, IDC_AUDIO_OUT_DEV), 0);
    EXPECT_EQ(shell::ComboCount(d, IDC_SAMPLE_RATE), 0);
    Click(d, shell::kIdOk);
  });
  EXPECT_FALSE(Streaming());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Please check the audio settings.\n\nALSA, no output device: no output device", 0), 0u)
      << Messages()[0];
  const std::string file = ReadFile(ini_);
  EXPECT_NE(file.find("driver=2"), std::string::npos) << file;
  EXPECT_EQ(file.find("Card"), std::string::npos) << file;
}

// The devices are looked at afresh when the dialog opens: a device that appeared since (a
// server that came back) is offered, and OK starts the stream on it.
TEST_F(AppPreferences, OpeningLooksAtTheDevicesAfresh) {
  const auto devices = FakeAudioBackend::sDevices;
  FakeAudioBackend::sDevices.clear();
  Run([](shell::Window* d) {
    EXPECT_EQ(shell::ComboCount(d, IDC_AUDIO_OUT_DEV), 0);
    Click(d, shell::kIdCancel);
  });
  FakeAudioBackend::sLast->lost = true;  // the stream's server went away
  host_->CheckAudioStream();
  EXPECT_FALSE(Streaming());
  Messages().clear();
  FakeAudioBackend::sDevices = devices;  // and came back
  Run([](shell::Window* d) {
    EXPECT_EQ(Items(d, IDC_AUDIO_OUT_DEV), (std::vector<std::string>{" Card A", " Card B"}));
    Click(d, shell::kIdOk);
  });
  EXPECT_TRUE(Streaming());
  EXPECT_TRUE(Messages().empty());
}

// Return, as a user presses it: a key event to the dialog, with the focus in a closed combo box.
void PressReturn(shell::Window* d) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(d->Widget())));
  event->key.send_event = TRUE;
  event->key.keyval = GDK_KEY_Return;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(d->Widget(), event);
  gdk_event_free(event);
}

TEST_F(AppPreferences, ReturnPressesOkWhereverTheFocusIsInAComboBox) {
  for (const int focus : {IDC_DRIVER, IDC_BUFFER_SIZE, IDC_MIDI_IN_CHAN}) {
    SCOPED_TRACE(focus);
    Run([focus](shell::Window* d) {
      Choose(d, IDC_BUFFER_SIZE, 8);  // "2048"
      gtk_widget_grab_focus(d->Control(focus));
      PressReturn(d);
    });
    EXPECT_EQ(shell::ModalDepth(), 0);
    EXPECT_EQ(FakeAudioBackend::sLast->frames, 2048u);
    EXPECT_NE(ReadFile(ini_).find("buffer=2048"), std::string::npos);
    std::ofstream(ini_) << "[audio]\nbuffer=512\n";
    host_->mState.mBufferSize = 512;
  }
}

TEST_F(AppPreferences, EscapeCancels) {
  Run([](shell::Window* d) {
    Choose(d, IDC_BUFFER_SIZE, 8);
    gtk_bindings_activate(G_OBJECT(d->Widget()), GDK_KEY_Escape, GdkModifierType(0));
  });
  EXPECT_EQ(host_->mState.mBufferSize, 512u);
  EXPECT_EQ(shell::ModalDepth(), 0);
}

}  // namespace
