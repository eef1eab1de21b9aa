// The application as a whole, started as its own process under the test's X server, each run
// with a HOME of its own. Every process started here is stopped by its id, also when a check
// fails.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kBuildSlowdown = 4.0;  // instrumented builds start and run slower
#else
constexpr double kBuildSlowdown = 1.0;
#endif

// Time limits stretch with the machine's load: the limits hold for a machine with a free core,
// and parallel test runs on a busy one must not fail them for lack of one.
double LoadSlowdown() {
  std::ifstream loadavg("/proc/loadavg");
  double load = 0.0;
  loadavg >> load;
  const double cores = static_cast<double>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  return std::max(1.0, load / cores);
}

const double kSlowdown = kBuildSlowdown * LoadSlowdown();

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class Program {
 public:
  // With outPath and errPath, standard output and standard error go to those files.
  explicit Program(const std::string& home, std::vector<std::string> args, const std::string& outPath = {},
                   const std::string& errPath = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + home);
    args.insert(args.begin(), TOLVANE_APP);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty())
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errPath.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    start_ = Clock::now();
    if (posix_spawn(&pid_, TOLVANE_APP, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The exit status, or -1 when it did not exit within timeoutSeconds (it is then killed).
  int Wait(double timeoutSeconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        elapsed_ = std::chrono::duration<double>(Clock::now() - start_).count();
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  double Elapsed() const { return elapsed_; }
  // CPU seconds the process's threads have run so far (the scheduler's nanosecond count; the
  // tick-based user and system times are too coarse for a process that mostly sleeps).
  double CpuSeconds() const {
    double total = 0.0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
      std::ifstream stat(task.path() / "schedstat");
      double ns = 0.0;
      if (stat >> ns) total += ns * 1e-9;
    }
    return total;
  }

 private:
  pid_t pid_ = -1;
  Clock::time_point start_;
  double elapsed_ = 0.0;
};

class AppProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolvane_program_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    home_ = dir_ + "/home";
    std::filesystem::create_directories(home_);
    ini_ = home_ + "/Library/Application Support/tolvane/settings.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }
  // Waits until the settings file exists: the host has started.
  bool WaitForSettings(double seconds) const {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!std::filesystem::exists(ini_) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(ini_);
  }

  std::string dir_;
  std::string home_;
  std::string ini_;
};

uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
}

TEST_F(AppProgram, ScreenshotModeWritesTheWindowAndQuits) {
  const std::string shot = dir_ + "/shot.png";
  Program app(home_, {"--screenshot", shot});
  ASSERT_TRUE(app.Started());
  ASSERT_EQ(app.Wait(10 * kSlowdown), 0);
  std::printf("screenshot run: %.3f s from start to exit\n", app.Elapsed());

  cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(png);
  const int height = cairo_image_surface_get_height(png);
  EXPECT_EQ(width, 900);
  const int menu = height - 640;
  EXPECT_GT(menu, 10);
  EXPECT_LT(menu, 60);
  // The editor's background shows where the editor draws nothing: the margins beside the MAIN
  // page's frames and the gaps between them.
  const uint32_t background = 0x1E1E2A;
  for (const auto& [x, y] : {std::pair{5, menu + 80},
                             {895, menu + 80},
                             {5, menu + 366},
                             {291, menu + 200},
                             {608, menu + 200},
                             {895, menu + 300}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(Pixel(png, x, y), background);
  }
  EXPECT_NE(Pixel(png, 450, menu / 2), background);  // the menu bar
  // The editor itself: its header bar, and a white key of the keyboard strip at the bottom.
  EXPECT_EQ(Pixel(png, 300, menu + 20), 0x1A1A26u);
  EXPECT_GE(Pixel(png, 450, menu + 630) & 0xFFu, 0xC0u);
  cairo_surface_destroy(png);
  EXPECT_EQ(FilesIn(dir_).size(), 2u);         // no temporary file left beside the picture
  EXPECT_TRUE(std::filesystem::exists(ini_));  // the settings are written in this mode too
  EXPECT_NE(ReadFile(ini_).find("indev=off"), std::string::npos);
}

// Help and a wrong option answer at once, before any window or device: the usage goes to standard
// output for --help and to standard error for an unknown option.
TEST_F(AppProgram, HelpAndUnknownOptionsPrintTheUsageAndExit) {
  const struct {
    std::vector<std::string> args;
    int status;
    bool usageOnStdout;
  } cases[] = {
      {{"--help"}, 0, true},
      {{"-h"}, 0, true},
      {{"--no-io", "--help"}, 0, true},
      {{"--bogus"}, 2, false},
      {{"--help", "-x"}, 2, false},
  };
  const std::string out = dir_ + "/out.txt";
  const std::string err = dir_ + "/err.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Program app(home_, c.args, out, err);
    ASSERT_TRUE(app.Started());
    EXPECT_EQ(app.Wait(10 * kSlowdown), c.status);
    const std::string usage = ReadFile(c.usageOnStdout ? out : err);
    EXPECT_NE(usage.find("--no-io"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--screenshot FILE.png"), std::string::npos) << usage;
    EXPECT_EQ(ReadFile(c.usageOnStdout ? err : out), "");
    EXPECT_FALSE(std::filesystem::exists(ini_));  // the host never started
  }
}

TEST_F(AppProgram, UnwritableScreenshotPathQuitsWithStatusOne) {
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing folder", dir_ + "/missing/shot.png"},
      {"a folder", dir_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program app(home_, {"--screenshot", c.path});
    ASSERT_TRUE(app.Started());
    EXPECT_EQ(app.Wait(10 * kSlowdown), 1);
    EXPECT_LT(app.Elapsed(), 2.0 * kSlowdown);
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"home"});
  }
}

TEST_F(AppProgram, TerminateSignalsQuitAndKeepTheSettings) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(ini_);
    Program app(home_, {"--no-io"});
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(WaitForSettings(5 * kSlowdown));
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(500 * kSlowdown)));
    const std::string before = ReadFile(ini_);
    struct stat st {};
    ASSERT_EQ(stat(ini_.c_str(), &st), 0);
    kill(app.Pid(), sig);
    EXPECT_EQ(app.Wait(5 * kSlowdown), 0);
    EXPECT_EQ(ReadFile(ini_), before);
    struct stat after {};
    ASSERT_EQ(stat(ini_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
  }
}

// A stop signal at any moment of start-up ends the program at once, before the window or while it
// is being made.
TEST_F(AppProgram, StopSignalsEndStartUpAtAnyMoment) {
  for (const int delayMs : {0, 5, 30, 150}) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::to_string(delayMs) + " ms, signal " + std::to_string(sig));
      Program app(home_, {"--no-io"});
      ASSERT_TRUE(app.Started());
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      kill(app.Pid(), sig);
      // Before the program's first instruction the signal's default action ends it.
      const int status = app.Wait(5 * kSlowdown);
      EXPECT_TRUE(status == 0 || status == 128 + sig) << status;
    }
  }
}

// Settings that name no usable audio device (ALSA without a sound card): the window opens with the
// message box over it and the application stays; SIGTERM ends the box and then the application,
// and the settings survive.
TEST_F(AppProgram, BrokenAudioSettingsKeepTheApplicationOpenUntilTerminated) {
  std::filesystem::create_directories(std::filesystem::path(ini_).parent_path());
  const std::string settings =
      "[audio]\nbuffer=512\ndriver=2\nin1=1\nin2=2\nindev=No Such Input\nout1=1\nout2=2\n"
      "outdev=No Such Output\nsr=44100\n\n[midi]\ninchan=0\nindev=off\noutchan=0\noutdev=off\n\n";
  std::ofstream(ini_) << settings;
  Program app(home_, {});
  ASSERT_TRUE(app.Started());
  EXPECT_EQ(app.Wait(2 * kSlowdown), -1);  // still running
  kill(app.Pid(), SIGTERM);
  EXPECT_EQ(app.Wait(5 * kSlowdown), 0);
  const std::string after = ReadFile(ini_);
  EXPECT_NE(after.find("driver=2"), std::string::npos);
  EXPECT_NE(after.find("outdev=No Such Output"), std::string::npos);
}

// With the window open and nothing changing, the application only wakes for its 20 ms idle
// timer (about 2.6 % of one core on the development machine).
TEST_F(AppProgram, IdlesQuietly) {
  Program app(home_, {"--no-io"});
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(WaitForSettings(5 * kSlowdown));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double before = app.CpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double cpu = app.CpuSeconds() - before;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("idle: %.2f %% of one core over %.1f s\n", 100.0 * cpu / wall, wall);
  EXPECT_LT(cpu / wall, 0.05 * kBuildSlowdown);  // a redraw on every frame would cost far more
  kill(app.Pid(), SIGTERM);
  EXPECT_EQ(app.Wait(5 * kSlowdown), 0);
}

}  // namespace
