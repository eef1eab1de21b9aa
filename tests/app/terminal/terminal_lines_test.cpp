// What the terminal shows when the host meets no sound server, no sound card and a MIDI
// sequencer that cannot be opened: the real back ends, with standard error caught at its file
// descriptor, where the libraries write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/audio_backend.h"

namespace frame {
namespace {

std::vector<std::string> gMessages;
void RecordMessage(const std::string& text, const std::string& title) { gMessages.push_back(title + ": " + text); }

// Runs the call with standard error going to a file, and returns the lines written.
std::vector<std::string> TerminalLines(const std::function<void()>& call) {
  std::fflush(stderr);
  std::cerr.flush();
  FILE* file = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  call();
  std::fflush(stderr);
  std::cerr.flush();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(file);
  std::vector<std::string> lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) lines.emplace_back(buffer);
  std::fclose(file);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

class TerminalLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/terminal_lines_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mHome = pattern;
    setenv("HOME", mHome.c_str(), 1);
    // No server answers: a JACK server of a name nobody runs, a PulseAudio socket that a server
    // which died left behind (nobody listens on it).
    setenv("JACK_DEFAULT_SERVER", ("tolvane_nobody_" + std::to_string(getpid())).c_str(), 1);
    const std::string socketPath = mHome + "/native";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(listener);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);  // no server of the user's is started
    AppHost::SetMessageBoxHandler(&RecordMessage);
    gMessages.clear();
  }
  void TearDown() override {
    AppHost::SetMessageBoxHandler(nullptr);
    AppHost::SetSequencerDevice(nullptr);
    std::filesystem::remove_all(mHome);
  }

  void WriteDriver(uint32_t driver) {
    const std::string folder = mHome + "/Library/Application Support/tolvane";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/settings.ini") << "[audio]\ndriver=" << driver << "\noutdev=system\n";
  }

  std::string mHome;
};

TEST_F(TerminalLinesTest, ProbingThatFindsNothingIsSilentAndAFailedStartSaysOneLine) {
  const bool soundCard = std::filesystem::exists("/dev/snd");
  // The sequencer's device where there is none: MIDI looks for a JACK server, and finds none.
  AppHost::SetSequencerDevice("/nonexistent/seq");
  const std::vector<std::string>& drivers = AudioDriverNames();
  for (uint32_t driver = 0; driver < drivers.size(); ++driver) {
    SCOPED_TRACE(drivers[driver]);
    if (drivers[driver] == "ALSA" && soundCard) continue;  // a machine with a card finds devices
    WriteDriver(driver);
    gMessages.clear();
    AppHost host;
    EXPECT_EQ(Joined(TerminalLines([&] { host.Init(); })), "");
    EXPECT_EQ(Joined(TerminalLines([&] { host.RefreshDevices(); })), "");
    EXPECT_TRUE(host.GetAudioOutputDevices().empty());
    EXPECT_FALSE(host.HasMidiClients());

    const std::vector<std::string> failure = TerminalLines([&] { EXPECT_FALSE(host.TryToChangeAudio()); });
    ASSERT_EQ(failure.size(), 1u) << Joined(failure);
    EXPECT_EQ(failure[0].rfind("tolvane: cannot start " + drivers[driver] + " audio on \"system\": ", 0), 0u)
        << failure[0];
    // The library's own words say why, on the terminal and in the box, which names the driver and
    // the device too.
    if (drivers[driver] == "PulseAudio") {
      EXPECT_NE(failure[0].find("Connection refused"), std::string::npos) << failure[0];
    }
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].rfind("Error: Please check the audio settings.\n\n" + drivers[driver] + " on \"system\": ", 0), 0u)
        << gMessages[0];
  }
}

TEST_F(TerminalLinesTest, ASequencerThatCannotBeOpenedIsToldOnceWhenNoServerStandsIn) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine's sequencer opens";
  // A device that is there, while the ALSA library finds no sequencer to open.
  AppHost::SetSequencerDevice("/dev/null");
  WriteDriver(99);  // no audio back end: only MIDI speaks
  AppHost host;
  const std::vector<std::string> start = TerminalLines([&] { host.Init(); });
  ASSERT_EQ(start.size(), 1u) << Joined(start);
  EXPECT_EQ(start[0].rfind("tolvane: no MIDI input: the ALSA sequencer cannot be opened (", 0), 0u) << start[0];
  EXPECT_EQ(Joined(TerminalLines([&] { host.RefreshDevices(); })), "");
  EXPECT_FALSE(host.HasMidiClients());
}

}  // namespace
}  // namespace frame
