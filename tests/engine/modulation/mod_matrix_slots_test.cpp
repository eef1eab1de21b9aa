// Which slots reach a destination, how they add up, the fixed sources, the clamps that
// ConfigureSlot applies, and slot settings changed while the audio thread ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>

#include "engine/modulation/bk_mod_matrix.h"
#include "tests/engine/modulation/mod_matrix_test_rig.h"

namespace {

using Matrix = BK::BKModMatrix;

TEST(ModRoutingTest, SumsTheActiveSlotsAimedAtADestination) {
  const struct {
    const char* name;
    int source0, destination0;
    float amount0;
    int source1, destination1;
    float amount1;
    int query;
    float expected;
  } kCases[] = {
      // Velocity 1 gives the value +1; macro and pressure always give -1.
      {"OneSlot", Matrix::kVelocity, 3, 0.5f, Matrix::kOff, 3, 1.0f, 3, 0.5f},
      {"OffSlotIgnored", Matrix::kOff, 3, 1.0f, Matrix::kOff, 3, 1.0f, 3, 0.0f},
      {"OtherDestination", Matrix::kVelocity, 4, 1.0f, Matrix::kOff, 3, 1.0f, 3, 0.0f},
      {"NoDestinationNeverMatches", Matrix::kVelocity, -1, 1.0f, Matrix::kOff, -1, 1.0f, -1, 0.0f},
      {"TwoSlotsAddUnclamped", Matrix::kVelocity, 2, 1.0f, Matrix::kVelocity, 2, 1.0f, 2, 2.0f},
      {"MacroIsMinusOne", Matrix::kMacro, 5, 1.0f, Matrix::kOff, 5, 1.0f, 5, -1.0f},
      {"PressureIsMinusOne", Matrix::kPressure, 5, 0.5f, Matrix::kMacro, 5, 1.0f, 5, -1.5f},
      {"UnknownSourceGivesZero", 6, 5, 1.0f, Matrix::kOff, 5, 1.0f, 5, 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Matrix matrix;
    matrix.ConfigureSlot(1, mod_test::MakeSlot(c.source0, c.destination0, c.amount0));
    matrix.ConfigureSlot(3, mod_test::MakeSlot(c.source1, c.destination1, c.amount1));
    matrix.NoteOn(1.0f);
    matrix.Tick();
    EXPECT_FLOAT_EQ(matrix.GetModulation(c.query), c.expected);
    // Several destinations at once: each sum bit for bit as asked alone.
    const int queries[] = {c.query, 2, 3, 4, 5, -1, c.query};
    float sums[std::size(queries)];
    matrix.GetModulations(queries, static_cast<int>(std::size(queries)), sums);
    for (size_t i = 0; i < std::size(queries); ++i) EXPECT_EQ(sums[i], matrix.GetModulation(queries[i])) << i;
  }
}

// Five slots can add up to 5; the matrix leaves the clamping to the caller.
TEST(ModRoutingTest, FiveSlotsReachFive) {
  Matrix matrix;
  for (int k = 0; k < Matrix::kNumSlots; ++k) matrix.ConfigureSlot(k, mod_test::MakeSlot(Matrix::kMacro, 8, -1.0f));
  matrix.Tick();
  EXPECT_FLOAT_EQ(matrix.GetModulation(8), 5.0f);
}

// Velocity gives -1 before the first note, then 2 * velocity - 1, also after the note is released.
TEST(ModRoutingTest, VelocityHoldsTheLastNoteOn) {
  Matrix matrix;
  matrix.ConfigureSlot(0, mod_test::MakeSlot(Matrix::kVelocity, 6));
  matrix.Tick();
  EXPECT_FLOAT_EQ(matrix.GetModulation(6), -1.0f);
  matrix.NoteOn(100.0f / 127.0f);
  matrix.NoteOff();
  matrix.Tick();
  EXPECT_FLOAT_EQ(matrix.GetModulation(6), 2.0f * 100.0f / 127.0f - 1.0f);
  matrix.SetSampleRate(44100.0f);
  matrix.Tick();
  EXPECT_FLOAT_EQ(matrix.GetModulation(6), -1.0f);
}

TEST(ModConfigureTest, ClampsTheRunningSettings) {
  Matrix matrix;
  Matrix::Slot slot = mod_test::MakeLFOSlot(3, 0.0f, 9);
  slot.lfoDepth = 2.0f;
  slot.envAttack = 0.0f;
  slot.envDecay = -1.0f;
  slot.envSustain = 1.5f;
  slot.envRelease = 20.0f;
  matrix.ConfigureSlot(4, slot);
  matrix.ApplyChangedSlots();                 // as the audio thread's next call does
  EXPECT_EQ(matrix.mSlots[4].lfoRate, 0.0f);  // the record is stored unchanged
  EXPECT_EQ(matrix.mLFOs[4].rate, 0.001f);
  EXPECT_EQ(matrix.mLFOs[4].shape, Matrix::kSampleHold);
  EXPECT_EQ(matrix.mLFOs[4].depth, 1.0f);
  EXPECT_EQ(matrix.mEnvelopes[4].attack, 0.001f);
  EXPECT_EQ(matrix.mEnvelopes[4].decay, 0.001f);
  EXPECT_EQ(matrix.mEnvelopes[4].sustain, 1.0f);
  EXPECT_EQ(matrix.mEnvelopes[4].release, 20.0f);  // no upper bound

  slot.lfoRate = 80.0f;
  matrix.ConfigureSlot(0, slot);
  matrix.ApplyChangedSlots();
  EXPECT_EQ(matrix.mLFOs[0].rate, 50.0f);

  // A slot index outside 0..4 changes nothing.
  Matrix untouched;
  untouched.ConfigureSlot(5, slot);
  untouched.ConfigureSlot(-1, slot);
  for (int k = 0; k < Matrix::kNumSlots; ++k) EXPECT_EQ(untouched.mSlots[k].source, Matrix::kOff);
}

// Slot settings written from the main thread while the audio thread ticks, takes notes and sets
// the tempo: every value crosses whole, and the last settings are the ones in force.
TEST(ModMatrixCrossThread, ConfigureSlotWhileTicking) {
  Matrix matrix;
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    bool finite = true;
    int block = 0;
    while (!done.load(std::memory_order_acquire)) {
      matrix.SetTempo(100.0f + block % 50);
      if (block % 8 == 0) matrix.NoteOn(0.5f);
      if (block % 8 == 4) matrix.NoteOff();
      for (int i = 0; i < 64; ++i) matrix.Tick();
      for (int destination = 0; destination < 10; ++destination) {
        finite = finite && std::isfinite(matrix.GetModulation(destination));
      }
      ++block;
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
    EXPECT_TRUE(finite);
  });

  while (blocks.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  for (int round = 0; round < 5000; ++round) {
    Matrix::Slot slot = mod_test::MakeLFOSlot(round % 10, 0.01f + (round % 300) * 0.01f, round % 6, round % 2 == 0);
    slot.source = round % 6;
    slot.curve = round % 9;
    slot.amount = (round % 21 - 10) * 0.1f;
    slot.envAttack = 0.001f * (round % 100 + 1);
    matrix.ConfigureSlot(round % Matrix::kNumSlots, slot);
  }
  matrix.ConfigureSlot(2, mod_test::MakeLFOSlot(7, 2.0f, Matrix::kTriangle, false));
  const int seen = blocks.load(std::memory_order_relaxed);
  while (blocks.load(std::memory_order_relaxed) < seen + 10) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(matrix.mSlots[2].source, Matrix::kLFO);
  EXPECT_EQ(matrix.mLFOs[2].rate, 2.0f);
  EXPECT_EQ(matrix.mLFOs[2].shape, Matrix::kTriangle);
}

}  // namespace
