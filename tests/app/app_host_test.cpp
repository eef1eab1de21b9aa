/*
 * Tests of AppHost, the stand-alone host: how it reads and rewrites its settings file under a HOME
 * made for each test, how stored device names resolve against the devices a fake audio back end
 * reports, the messages and standard-error lines of failed starts, the recovery of a lost stream
 * as the host's timer ticks, and how raw MIDI bytes reach the plug-in's queues. Every test shares
 * the static configuration of FakeAudioBackend, which SetUp resets, and sLast, the back end made
 * last, through which a test reaches the stream now in use. The message-box handler records into
 * gMessages, so tests count and search what a user would see. Start-up follows a fixed order:
 * InitState, then TryToChangeAudioDriverType, ProbeAudioIO and TryToChangeAudio.
 */
#include "app/app_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/app/read_file.h"

#include "frame/app_plugin.h"
#include "app/ini_file.h"
#include "tests/app/fake_audio_backend.h"

namespace frame {
namespace {

// The exact text a first start writes: keys sorted within each section, a blank line after each
// section, and MIDI devices "off". A file that exists but lacks the midi section gets "no input"
// and "no output" instead, as the cases below expect.
const char* const kDefaultFile =
    "[audio]\nbuffer=512\ndriver=0\nin1=1\nin2=2\nindev=Built-in Input\nout1=1\nout2=2\n"
    "outdev=Built-in Output\nsr=44100\n\n"
    "[midi]\ninchan=0\nindev=off\noutchan=0\noutdev=off\n\n";

// A plain function can be handed to SetMessageBoxHandler, so the record is global. Each entry is
// "title: text", which lets tests check the title prefix with rfind(..., 0) == 0.
std::vector<std::string> gMessages;
void RecordMessage(const std::string& text, const std::string& title) { gMessages.push_back(title + ": " + text); }

// By default a device offers 44100 and 48000 Hz and prefers 48000, so a stored rate of 22050
// becomes 48000 in SampleRateFollowsTheDevice.
AudioDeviceInfo Info(const char* name, uint32_t in, uint32_t out, bool defaultIn, bool defaultOut,
                     std::vector<uint32_t> rates = {44100, 48000}, uint32_t preferred = 48000) {
  AudioDeviceInfo info;
  info.name = name;
  info.inputChannels = in;
  info.outputChannels = out;
  info.isDefaultInput = defaultIn;
  info.isDefaultOutput = defaultOut;
  info.sampleRates = rates;
  info.preferredSampleRate = preferred;
  return info;
}

// Each test gets a HOME of its own, the fake audio back end and a recorded message box.
class AppHostTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's with a unique name, so tests never share a settings folder. Changing
  // HOME is what moves AppHost's settings path under that folder.
  void SetUp() override {
    char pattern[] = "/tmp/app_host_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mHome = pattern;
    if (const char* home = std::getenv("HOME")) mOldHome = home;
    setenv("HOME", mHome.c_str(), 1);
    mFolder = mHome + "/Library/Application Support/tolvane";
    mIni = mFolder + "/settings.ini";
    gMessages.clear();
    // Id 0 only records, id 1 is the default for both directions, and id 2 only plays, with its
    // own rates (44100, 96000) and a preferred 96000.
    FakeAudioBackend::sDevices = {
        {0, Info("Vendor: Line In", 2, 0, false, false)},
        {1, Info("system", 2, 2, true, true)},
        {2, Info("Vendor: Speakers", 0, 2, false, false, {44100, 96000}, 96000)},
    };
    // These statics outlive a test, so each one is put back to its neutral value before any host
    // is made.
    FakeAudioBackend::sThreaded = false;
    FakeAudioBackend::sReportsRunning = false;
    FakeAudioBackend::sForcedRate = 0;
    FakeAudioBackend::sForcedFrames = 0;
    FakeAudioBackend::sOpenFails = false;
    FakeAudioBackend::sStartFails = false;
    FakeAudioBackend::sError.clear();
    // Installed before any AppHost exists, so every back end and message box comes from the fakes.
    AppHost::SetAudioBackendFactory(&FakeAudioBackend::Make);
    AppHost::SetMessageBoxHandler(&RecordMessage);
  }
  void TearDown() override {
    // The host goes first, while the fake factory, the handler and the folder still exist for
    // whatever its destruction does.
    mHost.reset();
    AppHost::SetAudioBackendFactory(nullptr);
    AppHost::SetMessageBoxHandler(nullptr);
    // An empty saved HOME means none was set, so HOME is removed rather than set to an empty
    // string.
    if (mOldHome.empty())
      unsetenv("HOME");
    else
      setenv("HOME", mOldHome.c_str(), 1);
    std::filesystem::remove_all(mHome);
  }

  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(mFolder);
    // The temporary stream writes the text verbatim and is flushed and closed at the end of this
    // statement, before the host reads it.
    std::ofstream(mIni) << text;
  }

  // The audio half of start-up, without MIDI clients.
  bool StartAudio() {
    // Each call makes a new host, so a case inside a loop starts from the file alone; the result
    // is whether TryToChangeAudio opened a stream.
    mHost = std::make_unique<AppHost>();
    mHost->InitState();
    mHost->TryToChangeAudioDriverType();
    mHost->ProbeAudioIO();
    return mHost->TryToChangeAudio();
  }

  std::string mHome, mOldHome, mFolder, mIni;
  std::unique_ptr<AppHost> mHost;
};

TEST_F(AppHostTest, FirstStartCreatesTheFolderAndWritesEveryKey) {
  mHost = std::make_unique<AppHost>();
  // No file exists yet: InitState makes the folder and writes every key with its default.
  ASSERT_TRUE(mHost->InitState());
  EXPECT_EQ(mHost->GetINIPath(), mIni);
  EXPECT_EQ(ReadFile(mIni), kDefaultFile);
}

// Each case gives a file and the exact text written back. Names of sections and keys keep their
// case, keys are sorted regardless of case, a key's leading blanks are dropped and a string value
// keeps its leading blanks but not its trailing ones. A number takes its leading digits ("48k"
// gives 48), saturates at 4294967295, and falls back to its default when it has no digits, is
// negative, or names a buffer size the dialog lacks (100 gives 512). A byte-order mark is dropped,
// and unknown sections and keys are kept in sorted place.
TEST_F(AppHostTest, SettingsFilesAreReadAndWrittenBackInTheirExactForm) {
  const struct {
    const char* name;
    std::string given;
    std::string written;
  } cases[] = {
      {"missing midi section", "[audio]\nsr=48000\n",
       "[audio]\nbuffer=512\ndriver=0\nin1=1\nin2=2\nindev=Built-in Input\nout1=1\nout2=2\n"
       "outdev=Built-in Output\nsr=48000\n\n"
       "[midi]\ninchan=0\nindev=no input\noutchan=0\noutdev=no output\n\n"},
      {"case, blanks and a leading blank in a name",
       "[AUDIO]\n  InDev =  Mic  \nBUFFER=64\n[Midi]\nindev=virtual input\n",
       "[AUDIO]\nBUFFER=64\ndriver=0\nin1=1\nin2=2\nInDev=  Mic\nout1=1\nout2=2\n"
       "outdev=Built-in Output\nsr=44100\n\n"
       "[Midi]\ninchan=0\nindev=virtual input\noutchan=0\noutdev=no output\n\n"},
      {"overlong name read whole", "[audio]\noutdev=" + std::string(150, 'x') + "\n",
       "[audio]\nbuffer=512\ndriver=0\nin1=1\nin2=2\nindev=Built-in Input\nout1=1\nout2=2\n"
       "outdev=" +
           std::string(150, 'x') +
           "\nsr=44100\n\n"
           "[midi]\ninchan=0\nindev=no input\noutchan=0\noutdev=no output\n\n"},
      {"garbled numbers and a buffer size not offered",
       "[audio]\nsr=48k\ndriver=x1\nbuffer=100\nin1=99999999999\n[midi]\ninchan=-3\n",
       "[audio]\nbuffer=512\ndriver=0\nin1=4294967295\nin2=2\nindev=Built-in Input\nout1=1\nout2=2\n"
       "outdev=Built-in Output\nsr=48\n\n"
       "[midi]\ninchan=0\nindev=no input\noutchan=0\noutdev=no output\n\n"},
      {"numbers written with blanks around the \"=\"", "[audio]\nbuffer = 256\nsr =\t48000\ndriver= 1\n",
       "[audio]\nbuffer=256\ndriver=1\nin1=1\nin2=2\nindev=Built-in Input\nout1=1\nout2=2\n"
       "outdev=Built-in Output\nsr=48000\n\n"
       "[midi]\ninchan=0\nindev=no input\noutchan=0\noutdev=no output\n\n"},
      {"a byte-order mark before the first section", "\xEF\xBB\xBF[audio]\nbuffer=64\nindev=Mic\n",
       "[audio]\nbuffer=64\ndriver=0\nin1=1\nin2=2\nindev=Mic\nout1=1\nout2=2\n"
       "outdev=Built-in Output\nsr=44100\n\n"
       "[midi]\ninchan=0\nindev=no input\noutchan=0\noutdev=no output\n\n"},
      {"unknown sections and keys kept", "[zzz]\nmine=1\n[audio]\nextra=keep me\nbuffer=96\n",
       "[audio]\nbuffer=96\ndriver=0\nextra=keep me\nin1=1\nin2=2\nindev=Built-in Input\nout1=1\nout2=2\n"
       "outdev=Built-in Output\nsr=44100\n\n"
       "[midi]\ninchan=0\nindev=no input\noutchan=0\noutdev=no output\n\n"
       "[zzz]\nmine=1\n\n"},
  };
  // The file is rewritten and a new host made for every case, so no case sees the state of the one
  // before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(c.given);
    mHost = std::make_unique<AppHost>();
    ASSERT_TRUE(mHost->InitState());
    EXPECT_EQ(ReadFile(mIni), c.written);
    mHost.reset();
  }
}

// A settings "file" that is no regular file is neither waited for nor replaced: the settings take
// their defaults and the node stays what it was.
TEST_F(AppHostTest, ASettingsNodeThatIsNoFileIsNeitherReadNorReplaced) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::function<bool(const std::string&)> unchanged;
  } cases[] = {
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       [](const std::string& at) { return std::filesystem::is_fifo(at); }},
      {"a link to /dev/null", [](const std::string& at) { ASSERT_EQ(symlink("/dev/null", at.c_str()), 0); },
       [](const std::string& at) {
         return std::filesystem::is_symlink(at) && std::filesystem::is_character_file("/dev/null");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(mFolder);
    // The node is removed first so mkfifo and symlink find the name free.
    std::filesystem::remove(mIni);
    c.make(mIni);
    mHost = std::make_unique<AppHost>();
    ::testing::internal::CaptureStderr();
    mHost->InitState();  // returns: nothing waits on what stands at the file's name
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The failure to write is reported on standard error rather than by a message box.
    EXPECT_NE(printed.find("cannot write"), std::string::npos) << printed;
    EXPECT_EQ(mHost->mState.mMidiInDevice, "no input");  // the read defaults
    EXPECT_EQ(mHost->mState.mBufferSize, 512u);
    // For the link, the check is that the link itself remains and /dev/null is still a character
    // device, so the host wrote through neither.
    EXPECT_TRUE(c.unchanged(mIni));
    mHost.reset();
  }
}

TEST_F(AppHostTest, AWriteThatChangesNothingLeavesTheFileAlone) {
  WriteSettings(kDefaultFile);
  mHost = std::make_unique<AppHost>();
  ASSERT_TRUE(mHost->InitState());
  // The file's time is set back by an hour so that any rewrite, even within the file system's time
  // resolution, shows as a changed time.
  const auto before = std::filesystem::last_write_time(mIni);
  const auto inode = std::filesystem::status(mIni).permissions();
  std::filesystem::last_write_time(mIni, before - std::chrono::hours(1));
  mHost->UpdateINI();
  EXPECT_EQ(std::filesystem::last_write_time(mIni), before - std::chrono::hours(1));
  // The permissions are compared too, since replacing the file could change them.
  EXPECT_EQ(std::filesystem::status(mIni).permissions(), inode);
}

TEST_F(AppHostTest, ANameWithALineBreakIsNeverWritten) {
  mHost = std::make_unique<AppHost>();
  ASSERT_TRUE(mHost->InitState());
  // Written as is, this name would start a new section and add a driver key; the file must keep
  // its first-start text.
  mHost->mState.mAudioOutDevice = "evil\n[audio]\ndriver=7";
  mHost->UpdateINI();
  EXPECT_EQ(ReadFile(mIni), kDefaultFile);
}

TEST_F(AppHostTest, WithoutAUsableHomeOnlyTheSettingsFileIsLost) {
  // HOME names a file, so no folder can be made below it.
  std::ofstream(mHome + "/plain") << "x";
  setenv("HOME", (mHome + "/plain").c_str(), 1);
  mHost = std::make_unique<AppHost>();
  // InitState reports the failure and leaves the path empty, yet audio can still start with the
  // default settings.
  EXPECT_FALSE(mHost->InitState());
  EXPECT_TRUE(mHost->GetINIPath().empty());
  mHost->UpdateINI();  // nothing to write to, nothing happens
  EXPECT_TRUE(mHost->TryToChangeAudioDriverType());
  mHost->ProbeAudioIO();
  EXPECT_TRUE(mHost->TryToChangeAudio());
}

// Each case stores an input and an output name and checks what the host resolves, opens and writes
// back. Devices appear by the part of the back end's name after "Vendor:", leading blank included,
// and the first-start names "Built-in Input" and "Built-in Output" resolve to the default device,
// "system" (id 1). A vanished name, one without its leading blank, or an input-only device as
// output falls back to the default without a message.
TEST_F(AppHostTest, DeviceNamesResolveOrFallBackToTheDefaults) {
  const struct {
    const char* name;
    const char* indev;
    const char* outdev;
    bool opens;
    const char* indevAfter;
    const char* outdevAfter;
    uint32_t outputId;
  } cases[] = {
      {"first start defaults", "Built-in Input", "Built-in Output", true, "system", "system", 1},
      {"names as shown, with the leading blank", " Line In", " Speakers", true, " Line In", " Speakers", 2},
      {"a vanished output", " Line In", "gone", true, " Line In", "system", 1},
      {"a name without its leading blank matches nothing", "system", "Speakers", true, "system", "system", 1},
      {"an input-only device as output", "system", " Line In", true, "system", "system", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(std::string("[audio]\nindev=") + c.indev + "\noutdev=" + c.outdev + "\n");
    EXPECT_EQ(StartAudio(), c.opens);
    EXPECT_EQ(mHost->mState.mAudioInDevice, c.indevAfter);
    EXPECT_EQ(mHost->mState.mAudioOutDevice, c.outdevAfter);
    // sLast is the back end of the latest StartAudio, so this is the output device that stream
    // opened.
    EXPECT_EQ(FakeAudioBackend::sLast->openedOutputDevice, c.outputId);
    const IniDocument written = IniDocument::Load(mIni);
    // The resolved name, not the stored one, is written back to the file.
    EXPECT_EQ(written.Get("audio", "outdev"), c.outdevAfter);
    EXPECT_TRUE(gMessages.empty());
    mHost.reset();
  }
}

TEST_F(AppHostTest, TheHostsOwnJackClientIsNoDevice) {
  // The host's own client names must vanish from both device lists: here "tolvane" and
  // "tolvane-01" go, while "tolvane2" and "tolvane-x" stay; "tolvane-x" has no inputs, so it
  // appears as an output only.
  FakeAudioBackend::sDevices = {
      {0, Info("system", 2, 2, true, true)},
      {1, Info("tolvane", 2, 2, false, false)},
      {2, Info("tolvane-01", 2, 2, false, false)},
      {3, Info("tolvane2", 2, 2, false, false)},
      {4, Info("tolvane-x", 0, 2, false, false)},
  };
  WriteSettings("[audio]\nindev=tolvane\noutdev=tolvane\n");
  EXPECT_TRUE(StartAudio());
  std::vector<std::string> inputs, outputs;
  for (uint32_t id : mHost->GetAudioInputDevices()) inputs.push_back(mHost->GetAudioDeviceName(id));
  for (uint32_t id : mHost->GetAudioOutputDevices()) outputs.push_back(mHost->GetAudioDeviceName(id));
  EXPECT_EQ(inputs, (std::vector<std::string>{"system", "tolvane2"}));
  EXPECT_EQ(outputs, (std::vector<std::string>{"system", "tolvane2", "tolvane-x"}));
  // A stored choice of the host's own client gives way to the default device.
  EXPECT_EQ(FakeAudioBackend::sLast->openedOutputDevice, 0u);
  EXPECT_EQ(IniDocument::Load(mIni).Get("audio", "outdev"), "system");
}

// A port is the host's own only if its client is "RtMidi Output Client" or "RtMidi Input Client",
// optionally with a "-01" suffix, and its port is one of the host's port names, optionally
// followed by the sequencer's numbers. Another port on such a client, a longer client name, or a
// port name without its client does not count.
TEST_F(AppHostTest, TheHostsOwnMidiPortsAreKnownByClientAndPortName) {
  const struct {
    const char* port;
    bool own;
  } cases[] = {
      {"RtMidi Output Client:From tolvane", true},
      {"RtMidi Input Client:To tolvane", true},
      {"RtMidi Output Client-01:RtMidi Output", true},
      {"RtMidi Input Client:RtMidi Input", true},
      {"RtMidi Output Client:From tolvane 130:0", true},  // the sequencer's numbers
      {"RtMidi Output Client:keys", false},
      {"RtMidi Output Clientele:From tolvane", false},
      {"tolvane test sender:keys", false},
      {"From tolvane", false},
      {"Midi Through:Midi Through Port-0 14:0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AppHost::IsOwnMidiPort(c.port), c.own) << c.port;
}

TEST_F(AppHostTest, NoOutputDeviceShowsTheMessageAndOpensNothing) {
  // The only device records, so the stored "Built-in Output" resolves to nothing.
  FakeAudioBackend::sDevices = {{0, Info("Vendor: Line In", 2, 0, true, false)}};
  EXPECT_FALSE(StartAudio());
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].rfind("Error: Please check the audio settings", 0), 0u) << gMessages[0];
  EXPECT_NE(gMessages[0].find("PulseAudio on \"Built-in Output\": no output device of that name"), std::string::npos)
      << gMessages[0];
  // Nothing is opened at all, and the state keeps the stored name since no fallback exists.
  EXPECT_EQ(FakeAudioBackend::sLast->openAttempts, 0);
  EXPECT_EQ(mHost->mState.mAudioOutDevice, "Built-in Output");
}

// Each case makes the start fail in a different way and checks the standard-error line and the
// single message box.
TEST_F(AppHostTest, AFailedStartShowsTheMessageAndPrintsWhy) {
  const struct {
    const char* name;
    std::vector<FakeAudioBackend::Device> devices;
    bool openFails, startFails;
    const char* error;
    const char* line;  // what standard error must hold
  } cases[] = {
      {"the open fails", FakeAudioBackend::sDevices, true, false, "error connecting output to PulseAudio server.",
       "tolvane: cannot start PulseAudio audio on \"system\": error connecting output to PulseAudio server.\n"},
      {"the start fails through the error callback", FakeAudioBackend::sDevices, false, true,
       "unable to activate JACK client!", "tolvane: cannot start PulseAudio audio on \"system\": unable to activate JACK client!\n"},
      {"no device at all", {}, false, false, "pa_context_connect() failed: Connection refused",
       "tolvane: cannot start PulseAudio audio on \"Built-in Output\": pa_context_connect() failed: Connection refused\n"},
      {"no device of that name, no reason given", {{0, Info("Vendor: Line In", 2, 0, true, false)}}, false, false, "",
       "tolvane: cannot start PulseAudio audio on \"Built-in Output\": no output device of that name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gMessages.clear();
    FakeAudioBackend::sDevices = c.devices;
    FakeAudioBackend::sOpenFails = c.openFails;
    FakeAudioBackend::sStartFails = c.startFails;
    FakeAudioBackend::sError = c.error;
    // Removing the file makes every case start from the first-start defaults, whatever the last
    // case wrote.
    std::filesystem::remove(mIni);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(StartAudio());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, c.line);
    // The box names the driver, the device and the library's words.
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].rfind("Error: Please check the audio settings", 0), 0u) << gMessages[0];
    // Index 38 falls just after "tolvane: cannot start PulseAudio audio", so the substring runs
    // from " on \"device\": reason" up to, not including, the newline; the box uses "PulseAudio
    // on", which this substring still matches.
    EXPECT_NE(gMessages[0].find(std::string(c.line).substr(38, std::string(c.line).size() - 39)), std::string::npos)
        << gMessages[0];
    // A host that never started keeps a default-constructed running state.
    EXPECT_EQ(mHost->mRunningState, AppHost::AppState());  // never started
    mHost.reset();
  }
}

// The fake can force the period or the rate the stream runs at; the settings must follow what the
// stream really does, except a period the dialog does not offer (100 frames), which leaves the
// asked 128.
TEST_F(AppHostTest, TheSettingsTakeTheRateAndSizeTheStreamRunsAt) {
  const struct {
    const char* name;
    uint32_t forcedFrames, forcedRate;
    uint32_t buffer, rate;  // mState afterwards
  } cases[] = {
      {"as asked", 0, 0, 128, 48000},
      {"the server's period", 256, 0, 256, 48000},
      {"a size the dialog does not offer is not taken", 100, 0, 128, 48000},
      {"another rate", 0, 44100, 128, 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAudioBackend::sForcedFrames = c.forcedFrames;
    FakeAudioBackend::sForcedRate = c.forcedRate;
    WriteSettings("[audio]\noutdev=system\nindev=system\nsr=48000\nbuffer=128\n");
    ASSERT_TRUE(StartAudio());
    EXPECT_EQ(mHost->mState.mBufferSize, c.buffer);
    EXPECT_EQ(mHost->mState.mAudioSampleRate, c.rate);
    // After a successful start the running state and the settings agree.
    EXPECT_EQ(mHost->mRunningState, mHost->mState);
    mHost.reset();
  }
}

// The host's timer ticks every 200 ms: five ticks are a second.
void Tick(AppHost& host, int ticks) {
  // Each call is one timer tick; the tests count in these ticks rather than in real time.
  for (int i = 0; i < ticks; ++i) host.CheckAudioStream();
}

TEST_F(AppHostTest, ALostStreamIsClosedToldOnceAndTriedAgainEverySecondUntilItsDeviceAnswers) {
  ASSERT_TRUE(StartAudio());
  // Connections recorded on the fake's ports, which the host must restore on the new stream.
  FakeAudioBackend::sLast->connections = {{"outport 0", "recorder:in_1"}, {"outport 1", "recorder:in_2"}};
  // CheckAudioStream returns true only when it found and handled a loss.
  EXPECT_FALSE(mHost->CheckAudioStream());  // nothing lost
  // A server that restarted at once: closed, the player told why, and the stream back at the
  // first try, with the connections its ports had.
  FakeAudioBackend::sLast->lost = true;
  FakeAudioBackend::sLast->lostReason = "the JACK server closed the client";
  EXPECT_TRUE(mHost->CheckAudioStream());
  EXPECT_TRUE(FakeAudioBackend::sLast->IsStreamOpen());
  EXPECT_FALSE(mHost->IsStreamDown());
  const std::vector<std::pair<std::string, std::string>> kept = {{"outport 0", "recorder:in_1"},
                                                                 {"outport 1", "recorder:in_2"}};
  EXPECT_EQ(FakeAudioBackend::sLast->connections, kept);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_NE(gMessages[0].find("the JACK server closed the client"), std::string::npos) << gMessages[0];
  // A server that stays away: one message for the failure, tries once a second, all quiet.
  gMessages.clear();
  const std::vector<FakeAudioBackend::Device> devices = FakeAudioBackend::sDevices;
  // With no devices the reopen fails, so the stream stays down.
  FakeAudioBackend::sDevices.clear();
  FakeAudioBackend::sLast->lost = true;
  FakeAudioBackend::sLast->lostReason = "pa_simple_write() failed: Connection terminated";
  // sMade counts the back ends the factory has made; each attempt to reopen makes a new one.
  int made = FakeAudioBackend::sMade;
  EXPECT_TRUE(mHost->CheckAudioStream());
  EXPECT_EQ(FakeAudioBackend::sMade, made + 1);  // tried at once on a new back end
  EXPECT_TRUE(mHost->IsStreamDown());
  // Four ticks make no attempt and the fifth does, so the host retries once every five ticks, that
  // is once a second.
  for (int second = 0; second < 3; ++second) {
    made = FakeAudioBackend::sMade;
    Tick(*mHost, 4);
    EXPECT_EQ(FakeAudioBackend::sMade, made);
    Tick(*mHost, 1);
    EXPECT_EQ(FakeAudioBackend::sMade, made + 1) << "second " << second;
  }
  // The failed retries add no messages: one for the loss only.
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_NE(gMessages[0].find("Connection terminated"), std::string::npos) << gMessages[0];
  // Held while the preferences are open.
  mHost->HoldRetries(true);
  made = FakeAudioBackend::sMade;
  Tick(*mHost, 10);
  EXPECT_EQ(FakeAudioBackend::sMade, made);
  mHost->HoldRetries(false);
  // Back: the stream starts by itself within a second, and nothing more is shown.
  FakeAudioBackend::sDevices = devices;
  Tick(*mHost, 5);
  EXPECT_FALSE(mHost->IsStreamDown());
  EXPECT_TRUE(FakeAudioBackend::sLast->IsStreamOpen());
  // The connections survive even after several failed attempts on other back ends.
  EXPECT_EQ(FakeAudioBackend::sLast->connections, kept);
  EXPECT_EQ(gMessages.size(), 1u);
  // A new failure is told again.
  FakeAudioBackend::sLast->lost = true;
  EXPECT_TRUE(mHost->CheckAudioStream());
  EXPECT_EQ(gMessages.size(), 2u);
}

// The recovery loop on the main thread, the stream's own thread and a thread that reports the loss
// meet here (run under ThreadSanitizer too).
class AppHostCrossThreadTest : public AppHostTest {};

// Another thread marks the stream lost and is joined, then one tick on this thread must close it
// and reopen it running; three rounds give three messages.
TEST_F(AppHostCrossThreadTest, RecoveryMeetsARunningStreamThread) {
  FakeAudioBackend::sThreaded = true;
  ASSERT_TRUE(StartAudio());
  for (int round = 0; round < 3; ++round) {
    FakeAudioBackend* running = FakeAudioBackend::sLast;
    std::thread reporter([running] { running->lost = true; });
    reporter.join();
    Tick(*mHost, 1);
    EXPECT_FALSE(mHost->IsStreamDown()) << "round " << round;
    EXPECT_TRUE(FakeAudioBackend::sLast->IsStreamRunning());
  }
  EXPECT_EQ(gMessages.size(), 3u);  // each failure told once
}

TEST_F(AppHostTest, AStartThatFailedIsTriedAgainByItself) {
  // The open keeps failing for ten ticks, two retry periods, and the host must keep trying without
  // another message.
  FakeAudioBackend::sOpenFails = true;
  FakeAudioBackend::sError = "pa_context_connect() failed: Connection refused";
  EXPECT_FALSE(StartAudio());
  EXPECT_TRUE(mHost->IsStreamDown());
  Tick(*mHost, 10);
  FakeAudioBackend::sOpenFails = false;
  Tick(*mHost, 5);
  EXPECT_FALSE(mHost->IsStreamDown());
  EXPECT_TRUE(FakeAudioBackend::sLast->IsStreamOpen());
  EXPECT_EQ(gMessages.size(), 1u);
}

TEST_F(AppHostTest, NoCaptureStreamIsEverOpened) {
  // One device only plays and one also records; neither may be opened for input.
  for (const auto& devices : {std::vector<FakeAudioBackend::Device>{{2, Info("Vendor: Speakers", 0, 2, false, true)}},
                              std::vector<FakeAudioBackend::Device>{{1, Info("system", 2, 2, true, true)}}}) {
    FakeAudioBackend::sDevices = devices;
    EXPECT_TRUE(StartAudio());
    EXPECT_EQ(mHost->GetInputChansOpen(), 0u);
    EXPECT_EQ(FakeAudioBackend::sLast->openedInputChannels, 0u);
    // One open attempt, so the stream opened output-only at once rather than after a failed duplex
    // open.
    EXPECT_EQ(FakeAudioBackend::sLast->openAttempts, 1);
    EXPECT_TRUE(gMessages.empty());
    mHost.reset();
  }
}

TEST_F(AppHostTest, SampleRateFollowsTheDevice) {
  // A rate the device does not offer becomes its preferred rate, written back.
  WriteSettings("[audio]\noutdev=system\nindev=system\nsr=22050\n");
  // The default device offers 44100 and 48000, so 22050 is replaced by its preferred 48000, in the
  // state, the file and the plug-in.
  ASSERT_TRUE(StartAudio());
  EXPECT_EQ(mHost->mState.mAudioSampleRate, 48000u);
  EXPECT_EQ(IniDocument::Load(mIni).Get("audio", "sr"), "48000");
  EXPECT_EQ(mHost->GetPlug()->GetSampleRate(), 48000.0);
  mHost.reset();
  // A stream that runs at another rate than it was opened with resets the plug-in for it.
  FakeAudioBackend::sForcedRate = 44100;
  WriteSettings("[audio]\noutdev=system\nindev=system\nsr=48000\n");
  ASSERT_TRUE(StartAudio());
  EXPECT_EQ(mHost->GetStreamSampleRate(), 44100.0);
  EXPECT_EQ(mHost->GetPlug()->GetSampleRate(), 44100.0);
}

TEST_F(AppHostTest, TheFirstBufferFadesInAndTheLastFadesOut) {
  // A 256-frame buffer with a plug-in block of 64: the test checks that the host splits each
  // buffer this way.
  WriteSettings("[audio]\nbuffer=256\n");
  FakeAudioBackend::sReportsRunning = true;
  ASSERT_TRUE(StartAudio());
  FakeAudioBackend& device = *FakeAudioBackend::sLast;
  ASSERT_EQ(device.frames, 256u);
  EXPECT_EQ(mHost->GetPlug()->GetBlockSize(), 64);
  // A chord, then a few buffers so that it sounds.
  for (int note : {60, 64, 67}) {
    const unsigned char on[3] = {0x90, static_cast<unsigned char>(note), 127};
    // Queued before the first callback, so the chord starts with the stream.
    AppHost::QueueMidiInput(*mHost->GetPlug(), on, 3);
  }
  // Two channels of 256 samples each; the test fills no input.
  std::vector<double> out(2 * 256), in(2 * 256);
  device.Callback(out.data(), in.data());
  EXPECT_EQ(out[0], 0.0);  // the first frame of a stream is silent
  double peak = 0.0;
  // Twenty more buffers let the chord rise above the 1e-3 peak the test requires.
  for (int i = 0; i < 20; ++i) {
    device.Callback(out.data(), in.data());
    for (double s : out) peak = std::max(peak, std::abs(s));
  }
  ASSERT_GT(peak, 1e-3);
  // Stop request: the next buffer falls to silence, every later one is silence.
  std::thread stopper([&] { mHost->CloseAudio(); });
  while (!device.IsStreamOpen() || device.IsStreamRunning()) {
    device.Callback(out.data(), in.data());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!device.IsStreamOpen()) break;
  }
  stopper.join();
  // The last sample of each 256-value half is checked, after the final buffer was written.
  EXPECT_EQ(out[255], 0.0);
  EXPECT_EQ(out[511], 0.0);
}

TEST_F(AppHostTest, CloseAudioWaitsForTheFadeButNotForever) {
  // With a threaded fake the callbacks keep coming, so CloseAudio can wait for the fade and the
  // last buffer is all zeros.
  FakeAudioBackend::sThreaded = true;
  ASSERT_TRUE(StartAudio());
  mHost->CloseAudio();
  for (double s : FakeAudioBackend::sLast->lastOutput) EXPECT_EQ(s, 0.0);
  // A stream whose callbacks never come: the wait ends after its bound.
  FakeAudioBackend::sThreaded = false;
  FakeAudioBackend::sReportsRunning = true;
  // Reopened without a thread but reporting itself running, so no callback will ever end the fade.
  ASSERT_TRUE(mHost->TryToChangeAudio());
  const auto start = std::chrono::steady_clock::now();
  mHost->CloseAudio();  // returns, after its bound
  // The wait must take its full bound of at least a second and still close the stream.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(FakeAudioBackend::sLast->IsStreamOpen());
}

// Lengths 0 to 600: one to three bytes are a channel message with absent data bytes as 0, four to
// 512 a system-exclusive message copied whole, and anything else is refused. Each queue is popped
// once per length, so both are empty again before the next.
TEST_F(AppHostTest, MidiMessagesOfEveryLengthAreQueuedWholeOrDropped) {
  mHost = std::make_unique<AppHost>();
  AppPlugin& plug = *mHost->GetPlug();
  std::vector<unsigned char> bytes(600);
  // Every first byte is 0x80 or above, so each message starts with a status byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0x80 + i % 100);
  for (size_t length = 0; length <= 600; ++length) {
    SCOPED_TRACE(length);
    const bool queued = AppHost::QueueMidiInput(plug, bytes.data(), length);
    MidiMsg msg;
    SysExData sysex;
    const bool gotMsg = plug.mDeviceMidiQueue.Pop(msg);
    const bool gotSysEx = plug.mDeviceSysExQueue.Pop(sysex);
    EXPECT_EQ(queued, length >= 1 && length <= 512);
    EXPECT_EQ(gotMsg, length >= 1 && length <= 3);
    EXPECT_EQ(gotSysEx, length >= 4 && length <= 512);
    if (gotMsg) {
      EXPECT_EQ(msg.mOffset, 0);
      EXPECT_EQ(msg.mStatus, bytes[0]);
      EXPECT_EQ(msg.mData1, length > 1 ? bytes[1] : 0);
      EXPECT_EQ(msg.mData2, length > 2 ? bytes[2] : 0);
    }
    if (gotSysEx) {
      ASSERT_EQ(sysex.mSize, static_cast<int>(length));
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<long>(length), sysex.mData));
    }
  }
  // The queue's limit: 32 of 40 messages between two blocks arrive.
  const unsigned char on[3] = {0x90, 60, 100};
  int accepted = 0;
  for (int i = 0; i < 40; ++i) accepted += AppHost::QueueMidiInput(plug, on, 3);
  // Both queues are empty at this point, so the count is the channel queue's capacity.
  EXPECT_EQ(accepted, 32);
}

// The cases reuse one host and drain both queues after each, so an open message could only carry
// over if a case left one. An unfinished sysex delivered alone is queued as it is, but one cut
// short by a status byte inside the same delivery is dropped while the messages after it are
// queued. A real-time byte stays inside, a new 0xF0 replaces the unfinished message, and a program
// change gets 0 as its second data byte.
TEST_F(AppHostTest, AnUnfinishedSysExEndsAtTheNextStatusByte) {
  mHost = std::make_unique<AppHost>();
  AppPlugin& plug = *mHost->GetPlug();
  using Bytes = std::vector<unsigned char>;
  const struct {
    const char* name;
    std::vector<Bytes> delivered;  // as the MIDI library hands them over, one after another
    std::vector<Bytes> messages;   // what the plug-in's channel-message queue then holds
    std::vector<Bytes> sysex;      // and its system-exclusive queue
  } cases[] = {
      {"unterminated, then a note in a message of its own",
       {{0xF0, 0x01, 0x02, 0x03}, {0x90, 60, 100}},
       {{0x90, 60, 100}},
       {{0xF0, 0x01, 0x02, 0x03}}},
      {"a note appended to the open message", {{0xF0, 0x01, 0x02, 0x03, 0x90, 60, 100}}, {{0x90, 60, 100}}, {}},
      {"notes and a program change appended",
       {{0xF0, 0x01, 0x90, 60, 100, 0xC0, 5, 0x80, 60, 0}},
       {{0x90, 60, 100}, {0xC0, 5, 0}, {0x80, 60, 0}},
       {}},
      {"a finished sysex followed by a note", {{0xF0, 1, 2, 3, 0xF7, 0x90, 62, 90}}, {{0x90, 62, 90}}, {{0xF0, 1, 2, 3, 0xF7}}},
      {"a real-time byte does not end it", {{0xF0, 1, 0xF8, 2, 0xF7}}, {}, {{0xF0, 1, 0xF8, 2, 0xF7}}},
      {"a new sysex ends the unfinished one", {{0xF0, 1, 2, 0xF0, 3, 4, 5, 0xF7}}, {}, {{0xF0, 3, 4, 5, 0xF7}}},
      {"one JACK event: an unfinished sysex and a note", {{0xF0, 0x7D, 0x01, 0x02, 0x90, 0x3C, 0x7F}},
       {{0x90, 0x3C, 0x7F}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Bytes& bytes : c.delivered) {
      Bytes copy = bytes;
      // Each delivery is a copy, since MIDICallback takes a non-const pointer.
      AppHost::MIDICallback(0.0, &copy, mHost.get());
    }
    std::vector<Bytes> messages, sysex;
    MidiMsg msg;
    while (plug.mDeviceMidiQueue.Pop(msg)) messages.push_back({msg.mStatus, msg.mData1, msg.mData2});
    SysExData data;
    while (plug.mDeviceSysExQueue.Pop(data)) sysex.emplace_back(data.mData, data.mData + data.mSize);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(sysex, c.sysex);
  }
}

TEST_F(AppHostTest, TheMidiCallbackQueuesMessagesAndSkipsEmptyOnes) {
  mHost = std::make_unique<AppHost>();
  std::vector<unsigned char> on = {0x90, 60, 100};
  // The same path a device's MIDI takes; one note gives one queued message.
  AppHost::MIDICallback(0.0, &on, mHost.get());
  EXPECT_EQ(mHost->GetPlug()->mDeviceMidiQueue.ElementsAvailable(), 1u);
  std::vector<unsigned char> empty;
  AppHost::MIDICallback(0.0, &empty, mHost.get());
  // An empty message adds nothing to the queue.
  EXPECT_EQ(mHost->GetPlug()->mDeviceMidiQueue.ElementsAvailable(), 1u);
}

}  // namespace
}  // namespace frame
