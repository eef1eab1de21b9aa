// The stand-alone host's audio callback at 64-frame device buffers, for every factory preset:
// four-note chords every 250 ms for 10 s at 48 kHz, the notes arriving through the MIDI input
// queue as from the MIDI thread. period_pct = CPU time of the callback as a percentage of the
// buffer period on one core (100 / x_realtime); it must stay well under 5 %.
//
// Idle/<preset>: the same chords, untimed, then every note released and the tails left to die
// away until the output has been exactly silent for 1 s, every stage that can rest resting (or,
// where that never comes within 300 s, until it had stayed below -140 dB for 30 s; tail_s the
// seconds that took); then 10 s of callbacks with no note are timed. With nothing sounding the stages that can rest do, so this
// costs a fraction of playing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_host.h"
#include "bench/bench_support.h"
#include "engine/reso/random.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"

namespace {

constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kFrames = 64;
constexpr double kSeconds = 10.0;
constexpr int kCallbacks = static_cast<int>(kSeconds * kSampleRate / kFrames);
constexpr int kChordCallbacks = static_cast<int>(0.25 * kSampleRate / kFrames);
constexpr unsigned char kChords[4][4] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};

// A device that opens any stream and never runs it: the benchmark calls the callback itself.
class StillDevice final : public frame::AudioBackend {
 public:
  static std::unique_ptr<frame::AudioBackend> Make(uint32_t, frame::AudioErrorFunc) {
    return std::make_unique<StillDevice>();
  }
  std::vector<uint32_t> GetDeviceIds() override { return {0}; }
  bool GetDeviceInfo(uint32_t id, frame::AudioDeviceInfo& info) override {
    if (id != 0) return false;
    info = {"bench", 2, 2, true, true, {kSampleRate}, kSampleRate};
    return true;
  }
  int OpenStream(const frame::AudioStreamParameters&, uint32_t, uint32_t& bufferFrames, frame::AudioCallbackFunc, void*, const std::string&) override {
    bufferFrames = kFrames;
    mOpen = true;
    return 0;
  }
  int StartStream() override { return 0; }
  int AbortStream() override { return 0; }
  void CloseStream() override { mOpen = false; }
  bool IsStreamOpen() override { return mOpen; }
  bool IsStreamRunning() override { return false; }
  uint32_t GetStreamSampleRate() override { return mOpen ? kSampleRate : 0; }

 private:
  bool mOpen = false;
};

enum class Phase { kPlaying, kIdle };

// Output below -140 dB; idle once it has been exactly silent (every stage resting) for 1 s, or,
// failing that, once it had stayed below -140 dB for 30 s. The "Misty" network rests only once
// its remainder lies far below -140 dB, some tens of seconds after the output does.
constexpr double kSilence = 1e-7;
constexpr int kQuietCallbacksForIdle = static_cast<int>(30.0 * kSampleRate / kFrames);
constexpr int kSilentCallbacksForIdle = static_cast<int>(1.0 * kSampleRate / kFrames);
constexpr int kMaxTailCallbacks = static_cast<int>(300.0 * kSampleRate / kFrames);

// Callback c of the chord sequence: the chord changes every 250 ms.
void QueueChords(frame::AppHost& host, int c) {
  if (c % kChordCallbacks != 0) return;
  const int chord = c / kChordCallbacks;
  for (int k = 0; k < 4; ++k) {
    const unsigned char off[3] = {0x80, kChords[(chord + 3) % 4][k], 0};
    const unsigned char on[3] = {0x90, kChords[chord % 4][k], 100};
    if (chord > 0) frame::AppHost::QueueMidiInput(*host.GetPlug(), off, 3);
    frame::AppHost::QueueMidiInput(*host.GetPlug(), on, 3);
  }
}

// Plays the chords, releases them and runs silent callbacks until the output has stayed below
// -140 dB for a while; returns the seconds that took after the release, or -1 when it never did.
double PlayAndDieAway(frame::AppHost& host, std::vector<double>& output, std::vector<double>& input) {
  for (int c = 0; c < kCallbacks; ++c) {
    QueueChords(host, c);
    frame::AppHost::AudioCallback(output.data(), input.data(), kFrames, 0.0, 0, &host);
  }
  const int lastChord = (kCallbacks - 1) / kChordCallbacks;
  for (int k = 0; k < 4; ++k) {
    const unsigned char off[3] = {0x80, kChords[lastChord % 4][k], 0};
    frame::AppHost::QueueMidiInput(*host.GetPlug(), off, 3);
  }
  int quiet = 0, silent = 0;
  double quietSince = -1.0;
  for (int c = 0; c < kMaxTailCallbacks; ++c) {
    frame::AppHost::AudioCallback(output.data(), input.data(), kFrames, 0.0, 0, &host);
    quiet = std::all_of(output.begin(), output.end(), [](double x) { return std::fabs(x) < kSilence; }) ? quiet + 1 : 0;
    silent = std::all_of(output.begin(), output.end(), [](double x) { return x == 0.0; }) ? silent + 1 : 0;
    const double seconds = static_cast<double>(c + 1) * kFrames / kSampleRate;
    if (silent >= kSilentCallbacksForIdle) return seconds;
    if (quiet == 0) quietSince = -1.0;
    if (quiet >= kQuietCallbacksForIdle && quietSince < 0.0) quietSince = seconds;
  }
  return quietSince;
}

void BM_Callback(benchmark::State& state, int preset, Phase phase) {
  std::string home = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
  if (!::mkdtemp(home.data())) return state.SkipWithError("no temporary folder");
  ::setenv("HOME", home.c_str(), 1);
  frame::AppHost::SetAudioBackendFactory(&StillDevice::Make);
  // A preset that holds its sound after the keys are released (a sustained organ) is never idle
  // after playing: its idle is taken from start-up instead, with no note played (tail_s -1).
  for (int attempt = 0; attempt < 2; ++attempt) {
    frame::AppHost host;
    static_cast<TolvanePlugin*>(host.GetPlug())->ApplyFactoryPreset(preset);
    host.mState.mAudioSampleRate = kSampleRate;
    host.mState.mBufferSize = kFrames;
    host.InitState();
    host.TryToChangeAudioDriverType();
    host.ProbeAudioIO();
    if (!host.TryToChangeAudio()) return state.SkipWithError("no stream");
    dsp::Random::Seed(dsp::Random::kInitialState);

    std::vector<double> output(2 * kFrames), input(2 * kFrames);
    if (phase == Phase::kIdle) {
      const double tail = attempt == 0 ? PlayAndDieAway(host, output, input) : -1.0;
      if (tail < 0.0 && attempt == 0) continue;
      state.counters["tail_s"] = tail;
    }
    for (auto _ : state) {
      for (int c = 0; c < kCallbacks; ++c) {
        if (phase == Phase::kPlaying) QueueChords(host, c);
        frame::AppHost::AudioCallback(output.data(), input.data(), kFrames, 0.0, 0, &host);
        benchmark::DoNotOptimize(output[0]);
      }
    }
    tolvane::bench::ReportRealtime(state, kSeconds);
    // CPU time per audio second, in percent: the share of each buffer period the callback uses.
    state.counters["period_pct"] = benchmark::Counter(
        kSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    break;
  }
  frame::AppHost::SetAudioBackendFactory(nullptr);
  std::filesystem::remove_all(home);
}

}  // namespace

int main(int argc, char** argv) {
  // Playing and idle of a preset one after the other, so that their ratio is taken close in time.
  for (int p = 0; p < kNumFactoryPresets; ++p) {
    for (const auto& [name, phase] : {std::pair{"Callback/", Phase::kPlaying}, std::pair{"Idle/", Phase::kIdle}}) {
      benchmark::RegisterBenchmark((name + std::string(kTolvaneFactoryPresets[p].name)).c_str(), BM_Callback, p, phase)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
