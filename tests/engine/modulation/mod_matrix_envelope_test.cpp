// Envelope timings: a linear attack of `attack` seconds, a one-pole decay toward the sustain level
// with time constant `decay`, and a one-pole release toward 0 with time constant `release`.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modulation/bk_mod_matrix.h"
#include "tests/engine/modulation/mod_matrix_test_rig.h"

namespace {

constexpr int kDestination = 5;
const float kOneOverE = 1.0f / std::exp(1.0f);

struct EnvelopeCase {
  float rate;
  float attack;
  float decay;
  float sustain;
  float release;
};

const EnvelopeCase kEnvelopeCases[] = {
    {48000, 0.01f, 0.3f, 0.6f, 0.25f},  // the slot defaults
    {48000, 0.5f, 0.05f, 0.2f, 1.0f},
    {44100, 0.002f, 1.0f, 0.9f, 0.01f},
    {96000, 0.1f, 0.1f, 0.0f, 0.5f},
};

// Ticks until pred(value) holds; returns the number of ticks (at most limit).
template <typename Pred>
int TicksUntil(BK::BKModMatrix& matrix, Pred pred, int limit) {
  for (int n = 1; n <= limit; ++n) {
    matrix.Tick();
    if (pred(matrix.GetModulation(kDestination))) return n;
  }
  return limit + 1;
}

TEST(EnvelopeTest, AttackDecayReleaseTimings) {
  for (const EnvelopeCase& c : kEnvelopeCases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.attack << " / " << c.decay << " / " << c.sustain << " / "
                                    << c.release);
    BK::BKModMatrix matrix;
    matrix.SetSampleRate(c.rate);
    matrix.ConfigureSlot(0, mod_test::MakeEnvelopeSlot(kDestination, c.attack, c.decay, c.sustain, c.release));
    const int limit = static_cast<int>(20.0f * c.rate);

    matrix.NoteOn(1.0f);
    const int attack = TicksUntil(
        matrix, [](float v) { return v >= 1.0f; }, limit);
    EXPECT_NEAR(attack, c.attack * c.rate, 0.001 * c.attack * c.rate + 1.0);

    // The decay covers 1 - 1/e of the way to the sustain level in one time constant.
    const float decayMark = c.sustain + (1.0f - c.sustain) * kOneOverE;
    const int decay = TicksUntil(
        matrix, [&](float v) { return v <= decayMark; }, limit);
    EXPECT_NEAR(decay, c.decay * c.rate, 0.01 * c.decay * c.rate + 1.0);
    // It then settles exactly on the sustain level and stays there.
    TicksUntil(
        matrix, [&](float v) { return v == c.sustain; }, limit);
    for (int n = 0; n < 1000; ++n) matrix.Tick();
    EXPECT_EQ(matrix.GetModulation(kDestination), c.sustain);

    if (c.sustain > 0.0f) {
      matrix.NoteOff();
      const float releaseMark = c.sustain * kOneOverE;
      const int release = TicksUntil(
          matrix, [&](float v) { return v <= releaseMark; }, limit);
      EXPECT_NEAR(release, c.release * c.rate, 0.01 * c.release * c.rate + 1.0);
    }
    // Finally idle at exactly 0.
    matrix.NoteOff();
    EXPECT_LE(TicksUntil(
                  matrix, [](float v) { return v == 0.0f; }, limit),
              limit);
  }
}

// The shortest attack at 48 kHz rises by 1/48 per frame and reaches the top on the 49th frame
// (single-precision sums of 1/48 fall just short of 1 after 48 of them).
TEST(EnvelopeTest, ShortestAttackReachesTopOnFrame49) {
  BK::BKModMatrix matrix;
  matrix.ConfigureSlot(0, mod_test::MakeEnvelopeSlot(kDestination, 0.0f, 0.3f, 0.6f, 0.25f));  // raised to 1 ms
  matrix.NoteOn(1.0f);
  EXPECT_EQ(TicksUntil(
                matrix, [](float v) { return v >= 1.0f; }, 1000),
            49);
}

// A note-on during the release restarts the attack from the current level, so the rise is
// shorter by the level already there; a note-off while idle does nothing.
TEST(EnvelopeTest, RetriggerRisesFromTheCurrentLevel) {
  BK::BKModMatrix matrix;
  matrix.ConfigureSlot(0, mod_test::MakeEnvelopeSlot(kDestination, 0.1f, 0.05f, 0.5f, 0.2f));
  matrix.NoteOff();
  matrix.Tick();
  EXPECT_EQ(matrix.GetModulation(kDestination), 0.0f);

  matrix.NoteOn(1.0f);
  for (int n = 0; n < 48000; ++n) matrix.Tick();  // well into the sustain
  matrix.NoteOff();
  for (int n = 0; n < 4800; ++n) matrix.Tick();  // half a time constant into the release
  const float level = matrix.GetModulation(kDestination);
  ASSERT_GT(level, 0.2f);
  ASSERT_LT(level, 0.4f);
  matrix.NoteOn(1.0f);
  const int rise = TicksUntil(
      matrix, [](float v) { return v >= 1.0f; }, 48000);
  EXPECT_NEAR(rise, (1.0f - level) * 0.1f * 48000.0f, 2.0);
}

}  // namespace
