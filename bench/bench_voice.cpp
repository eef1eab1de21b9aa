#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/reso/random.h"
#include "engine/voice/tolvane_voice.h"
#include "bench/bench_support.h"

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr size_t kSeconds = 10;
constexpr size_t kFrames = kSeconds * 48000;
constexpr size_t kBlock = 64;            // the plug-in's block size
constexpr size_t kNoteInterval = 12000;  // a new note every 250 ms
constexpr int kNotes[8] = {48, 55, 60, 64, 67, 72, 43, 52};

// Ten seconds of one engine model (range 0) at one polyphony (range 1), Classic exciter, a new
// note every 250 ms, rendered in 64-frame blocks as the plug-in does.
void BM_Voice(benchmark::State& state) {
  // Flush-to-zero and denormals-are-zero, as on the audio thread.
  tolvane::bench::EnableFlushToZero();
  const int model = static_cast<int>(state.range(0));
  const int polyphony = static_cast<int>(state.range(1));
  auto voice = std::make_unique<Tolvane::TolvaneVoice>();
  std::vector<float> out(kBlock), aux(kBlock);
  for (auto _ : state) {
    dsp::Random::Seed(dsp::Random::kInitialState);
    voice->Init(kSampleRate);
    voice->SetModel(model);
    voice->SetPolyphony(polyphony);
    voice->SetChord(3);
    voice->SetFM(0.5f);  // no transposition
    int last_note = -1;
    for (size_t frame = 0, note = 0; frame < kFrames; frame += kBlock) {
      if (frame % kNoteInterval < kBlock) {
        if (last_note >= 0) voice->NoteOff(last_note);
        last_note = kNotes[note++ % 8];
        voice->NoteOn(last_note, 100);
      }
      voice->Render(nullptr, out.data(), aux.data(), kBlock);
      benchmark::DoNotOptimize(out.data());
      benchmark::DoNotOptimize(aux.data());
    }
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kSeconds));
}

void Models(benchmark::internal::Benchmark* b) {
  b->ArgNames({"model", "poly"});
  for (int model = 0; model < Tolvane::TolvaneVoice::kNumModels; ++model) {
    for (int polyphony : {1, 4}) b->Args({model, polyphony});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Voice)->Apply(Models);

}  // namespace
