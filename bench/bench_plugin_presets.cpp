// Every factory preset played through the plug-in's block processing: four-note chords every
// 250 ms for 10 s at 48 kHz in 64-frame blocks, as the stand-alone host delivers them.
// x_realtime = seconds of audio per second of CPU time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/reso/random.h"
#include "frame/frame_types.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"
#include "bench/bench_support.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kBlockFrames = 64;
constexpr double kSeconds = 10.0;
constexpr int kTotalFrames = static_cast<int>(kSeconds * kSampleRate);
// 480000 frames in all and 12000 per chord, which gives 40 chords; 12000 is not a multiple of 64,
// so a chord starts at the first block at or after its boundary, for example frame 12032 for chord
// 1.
constexpr int kChordFrames = static_cast<int>(0.25 * kSampleRate);
constexpr int kNumChords = 4;
// Four voicings played in turn (MIDI notes).
constexpr int kChords[kNumChords][4] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};

// Status 0x90 with velocity 100 is a note-on and 0x80 with velocity 0 a note-off, both on MIDI
// channel 1.
frame::MidiMsg Note(bool on, int note) {
  frame::MidiMsg msg;
  msg.mStatus = on ? 0x90 : 0x80;
  msg.mData1 = static_cast<uint8_t>(note);
  msg.mData2 = on ? 100 : 0;
  return msg;
}

void BM_FactoryPreset(benchmark::State& state, int preset) {
  // Static, so it is built on the first call and shared by every preset's run.
  static const tolvane::bench::TemporaryHome home;
  auto plugin = std::make_unique<TolvanePlugin>(frame::InstanceInfo{});
  plugin->OnParamReset(frame::kReset);
  plugin->SetSampleRate(kSampleRate);
  plugin->ApplyFactoryPreset(preset);  // no stream yet: applied at once
  plugin->OnReset();
  // Reseeding after setup gives every preset the same random sequence, so runs can be repeated.
  dsp::Random::Seed(dsp::Random::kInitialState);

  double left[kBlockFrames];
  double right[kBlockFrames];
  double* outputs[2] = {left, right};
  for (auto _ : state) {
    // Reset to -1 at each iteration, so the first block plays chord 0 without sending note-offs.
    int chord = -1;
    for (int frame = 0; frame < kTotalFrames; frame += kBlockFrames) {
      // When the chord index changes, the previous voicing's four notes are released before the
      // next four start; chord % 4 cycles through the voicings.
      if (frame / kChordFrames != chord) {
        if (chord >= 0) {
          for (const int note : kChords[chord % kNumChords]) plugin->ProcessMidiMsg(Note(false, note));
        }
        chord = frame / kChordFrames;
        for (const int note : kChords[chord % kNumChords]) plugin->ProcessMidiMsg(Note(true, note));
      }
      // No input buffers; both 64-frame output buffers are overwritten by every block.
      plugin->ProcessBlock(nullptr, outputs, kBlockFrames);
      benchmark::DoNotOptimize(left[0]);
      benchmark::DoNotOptimize(right[0]);
    }
  }
  static const char* const kReverbModes[] = {"Misty", "Cloudy", "Stormy"};
  const double* values = kTolvaneFactoryPresets[preset].values;
  char label[96];
  // The reverb mode is taken modulo 3 so that the index stays within the three names.
  std::snprintf(label, sizeof(label), "model %d, reverb %s %.0f%%, delay %.0f%%", static_cast<int>(values[kParamModel]),
                kReverbModes[static_cast<int>(values[kParamReverbMode]) % 3], values[kParamReverbMix],
                values[kParamDelayMix]);
  state.SetLabel(label);
  tolvane::bench::ReportRealtime(state, kSeconds);
}

// Runs during static initialization, before main, and registers one benchmark per factory preset.
const bool kRegistered = [] {
  for (int p = 0; p < kNumFactoryPresets; ++p) {
    char name[96];
    std::snprintf(name, sizeof(name), "BM_FactoryPreset/%02d_%s", p, kTolvaneFactoryPresets[p].name);
    // Spaces in the preset name become underscores, so preset 3 is named BM_FactoryPreset/03_
    // followed by its name with spaces replaced.
    for (char* c = name; *c; ++c) {
      if (*c == ' ') *c = '_';
    }
    benchmark::RegisterBenchmark(name, BM_FactoryPreset, p)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  return true;
}();

}  // namespace
