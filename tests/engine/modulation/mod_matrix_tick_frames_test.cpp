// TickFrames(n) against n calls of Tick (one frame each, none of the batch's shortcuts): the same
// source values, oscillator phases, random draws and envelope levels, bit for bit, whatever the
// block sizes and the notes between blocks.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/modulation/bk_mod_matrix.h"
#include "tests/engine/modulation/mod_matrix_test_rig.h"
#include "tests/support/bit_compare.h"

namespace {

using BK::BKModMatrix;
using mod_test::MakeEnvelopeSlot;
using mod_test::MakeLFOSlot;
using mod_test::MakeSlot;
using tolvane::test::SameBits;

// One matrix setup, whose slot list must hold kNumSlots records because MakeMatrix configures slot
// k from slots[k] for every k.
struct TickCase {
  const char* name;
  float sampleRate;
  std::vector<BKModMatrix::Slot> slots;
};

// Every shape; fast oscillators that wrap in the same block (their random draws must keep the
// per-frame order); envelopes through every stage, with times down to one frame.
std::vector<TickCase> Cases() {
  // A synced random LFO, so the tempo-derived rate from MakeMatrix's SetTempo is also compared
  // between the two paths.
  BKModMatrix::Slot synced = MakeLFOSlot(2, 1.5f, BKModMatrix::kRandom, true);
  BKModMatrix::Slot shallow = MakeLFOSlot(3, 0.3f, BKModMatrix::kSine);
  // A depth below 1 checks that the scaling gives the same bits in both paths.
  shallow.lfoDepth = 0.4f;
  return {
      {"every shape",
       48000.0f,
       {MakeLFOSlot(0, 2.5f, BKModMatrix::kSine), MakeLFOSlot(1, 7.0f, BKModMatrix::kTriangle),
        MakeLFOSlot(2, 11.0f, BKModMatrix::kSaw), MakeLFOSlot(3, 3.0f, BKModMatrix::kSquare),
        MakeLFOSlot(4, 13.0f, BKModMatrix::kRandom)}},
      {"fast random and sample and hold",
       44100.0f,
       {MakeLFOSlot(0, 50.0f, BKModMatrix::kRandom), MakeLFOSlot(1, 47.0f, BKModMatrix::kSampleHold),
        MakeLFOSlot(2, 49.0f, BKModMatrix::kRandom), shallow, synced}},
      {"envelopes, sources without state and an LFO",
       48000.0f,
       {MakeEnvelopeSlot(0, 0.01f, 0.3f, 0.6f, 0.25f), MakeEnvelopeSlot(1, 0.0f, 0.0f, 0.0f, 0.0f),
        MakeSlot(BKModMatrix::kVelocity, 2), MakeSlot(BKModMatrix::kMacro, 3),
        MakeLFOSlot(4, 20.0f, BKModMatrix::kSampleHold)}},
      {"envelopes at 96 kHz",
       96000.0f,
       {MakeEnvelopeSlot(0, 0.2f, 0.05f, 1.0f, 0.01f), MakeEnvelopeSlot(1, 0.002f, 1.0f, 0.2f, 0.5f),
        MakeSlot(BKModMatrix::kPressure, 2), MakeSlot(BKModMatrix::kOff, 3),
        MakeEnvelopeSlot(4, 0.05f, 0.01f, 0.9f, 0.003f)}},
  };
}

// Lets gtest print a case by its name instead of the struct's raw bytes.
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class TickFramesTest : public ::testing::TestWithParam<TickCase> {};

// Both matrices are built the same way, so any later difference comes only from Tick against
// TickFrames.
std::unique_ptr<BKModMatrix> MakeMatrix(const TickCase& c) {
  auto matrix = std::make_unique<BKModMatrix>();
  matrix->SetSampleRate(c.sampleRate);
  for (int k = 0; k < BKModMatrix::kNumSlots; ++k) matrix->ConfigureSlot(k, c.slots[static_cast<size_t>(k)]);
  // The tempo is set after the slots are configured, so the synced slot runs at the rate 133 BPM
  // gives it.
  matrix->SetTempo(133.0f);
  return matrix;
}

TEST_P(TickFramesTest, MatchesOneTickPerFrame) {
  const TickCase& c = GetParam();
  std::unique_ptr<BKModMatrix> perFrame = MakeMatrix(c);
  std::unique_ptr<BKModMatrix> batched = MakeMatrix(c);
  // Single frames, odd sizes and a 2048-frame block; the eight sizes add up to 2293 frames, and
  // 600 blocks run the pattern 75 times, 171975 frames in all.
  const int kBlocks[] = {64, 1, 13, 64, 2048, 7, 64, 32};
  int frame = 0;
  for (int block = 0; block < 600; ++block) {
    const int n = kBlocks[block % 8];
    // Notes change only between blocks: on at blocks 3, 53, 103 and so on, off at 30, 80 and so
    // on, so each note holds for 27 blocks and rests for 23.
    if (block % 50 == 3) {
      perFrame->NoteOn(0.8f);
      batched->NoteOn(0.8f);
    }
    if (block % 50 == 30) {
      perFrame->NoteOff();
      batched->NoteOff();
    }
    // The reference takes one Tick call per frame; the batched copy takes the whole block in one
    // TickFrames call.
    for (int i = 0; i < n; ++i) perFrame->Tick();
    batched->TickFrames(n);
    frame += n;
    for (int k = 0; k < BKModMatrix::kNumSlots; ++k) {
      SCOPED_TRACE("slot " + std::to_string(k) + ", block " + std::to_string(block) + ", frame " +
                   std::to_string(frame));
      // ASSERT stops at the first mismatching slot, and the trace names the block and the frame
      // count reached.
      ASSERT_TRUE(SameBits(perFrame->mSourceValues[k], batched->mSourceValues[k]))
          << perFrame->mSourceValues[k] << " vs " << batched->mSourceValues[k];
      // Phase and stage are compared with ==; the float state goes through SameBits.
      ASSERT_EQ(perFrame->mLFOs[k].phase, batched->mLFOs[k].phase);
      ASSERT_TRUE(SameBits(perFrame->mLFOs[k].randomTarget, batched->mLFOs[k].randomTarget));
      ASSERT_TRUE(SameBits(perFrame->mLFOs[k].smoothedRandom, batched->mLFOs[k].smoothedRandom));
      ASSERT_TRUE(SameBits(perFrame->mEnvelopes[k].level, batched->mEnvelopes[k].level));
      ASSERT_EQ(perFrame->mEnvelopes[k].stage, batched->mEnvelopes[k].stage);
    }
  }
}

// gtest names allow only letters, digits and underscores, so the case names with spaces pass
// through TestName.
INSTANTIATE_TEST_SUITE_P(Cases, TickFramesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return tolvane::test::TestName(info.param.name); });

}  // namespace
