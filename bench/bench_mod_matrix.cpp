// The modulation matrix with all five slots active (two LFOs, an envelope, velocity and a macro),
// advanced a 64-frame block at a time (TickFrames, the same as a Tick per frame) and queried for
// the eight applied destinations once per block, as the plug-in does. One second at 48 kHz per iteration; x_realtime is
// seconds of audio per second of CPU time.
#include <benchmark/benchmark.h>

#include "engine/modulation/bk_mod_matrix.h"
#include "bench/bench_support.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 48000;
constexpr int kBlock = 64;
// The destinations whose modulation reaches the sound.
constexpr int kTargets[] = {3, 4, 5, 6, 2, 8, 13, 12};

BK::BKModMatrix::Slot MakeSlot(int source, int destination, int curve) {
  BK::BKModMatrix::Slot slot;
  slot.source = source;
  slot.destination = destination;
  slot.amount = 0.5f;
  slot.curve = curve;
  return slot;
}

void BM_ModMatrix(benchmark::State& state) {
  BK::BKModMatrix matrix;
  matrix.SetSampleRate(kRate);
  matrix.SetTempo(120.0f);
  BK::BKModMatrix::Slot sine = MakeSlot(BK::BKModMatrix::kLFO, 3, BK::BKModMatrix::kSCurve);
  sine.lfoRate = 2.5f;
  matrix.ConfigureSlot(0, sine);
  BK::BKModMatrix::Slot random = MakeSlot(BK::BKModMatrix::kLFO, 2, BK::BKModMatrix::kRandomSmooth);
  random.lfoShape = BK::BKModMatrix::kRandom;
  random.lfoRate = 1.0f;
  random.lfoSync = true;
  matrix.ConfigureSlot(1, random);
  matrix.ConfigureSlot(2, MakeSlot(BK::BKModMatrix::kEnvelope, 4, BK::BKModMatrix::kExponential));
  matrix.ConfigureSlot(3, MakeSlot(BK::BKModMatrix::kVelocity, 12, BK::BKModMatrix::kLinear));
  matrix.ConfigureSlot(4, MakeSlot(BK::BKModMatrix::kMacro, 3, BK::BKModMatrix::kStepped));

  // A note every 375 blocks (half a second), released halfway, keeps the envelope moving
  // through all its stages.
  constexpr int kNoteBlocks = 375;
  int block = 0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kFrames; i += kBlock) {
      if (block % kNoteBlocks == 0) matrix.NoteOn(0.8f);
      if (block % kNoteBlocks == kNoteBlocks / 2) matrix.NoteOff();
      matrix.TickFrames(kBlock);
      for (int target : kTargets) sum += matrix.GetModulation(target);
      ++block;
    }
    benchmark::DoNotOptimize(sum);
  }
  tolvane::bench::ReportRealtime(state, kFrames / kRate);
}

BENCHMARK(BM_ModMatrix)->Unit(benchmark::kMillisecond);

}  // namespace
