// The chorus and the ensemble against plain per-frame references of themselves.
//
// The effects work a block at a time: the sines first, then every write of the block, then the
// taps four frames at a time. The references below write and read frame by frame, as the effects
// are defined, in the same float operations; the outputs and the memories must agree bit for bit
// for every chunk size, amount and depth up to the largest one kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/reso/chorus.h"
#include "engine/reso/ensemble.h"
#include "engine/reso/sample16.h"
#include "engine/reso/tables.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

using tolvane::test::NextNoise;
using tolvane::test::SameSamples;
using tolvane::test::TestName;

// Keeps the phase in [0, 1) with one subtraction, which is enough because every increment is far
// below 1; e.g. 0.999998 + 0.00000417 wraps to 0.00000217.
float Advance(float phase, float increment) {
  phase += increment;
  return phase >= 1.0f ? phase - 1.0f : phase;
}

// The chorus defined frame by frame: a 2048-entry ring of 16-bit samples fed with the mono mix,
// read by two sine-modulated taps per side.
class ReferenceChorus {
 public:
  explicit ReferenceChorus(uint16_t* memory) : memory_(memory) {}

  void Process(float amount, float depth, float* left, float* right, size_t n) {
    using Memory = Sample16Ring<2048>;
    // Dry gain falls from 1 at amount 0 to 0.5 at amount 1; amount 0.7 gives 0.65.
    const float dry = 1.0f - 0.5f * amount;
    for (size_t i = 0; i < n; ++i) {
      // The write position steps backward through the ring, wrapping from 0 to 2047.
      p_ = p_ == 0 ? 2047 : p_ - 1;
      // Per-frame increments: one cycle of the first sine takes about 239800 frames, one of the
      // second about 184600.
      phase_[0] = Advance(phase_[0], 0.00000417f);
      phase_[1] = Advance(phase_[1], 0.000005417f);
      float sine_a, cosine_a, sine_b, cosine_b;
      SineAndCosine(phase_[0], sine_a, cosine_a);
      SineAndCosine(phase_[1], sine_b, cosine_b);
      Memory::Write(memory_, p_, 0.5f * (left[i] + right[i]));
      // Left pairs the first sine at base delay 1200 with the second at 800; right uses the
      // cosines with the bases swapped, so the two sides move a quarter cycle apart.
      const float wet_left = Memory::ReadLinear(memory_, p_, 1200.0f + depth * sine_a) +
                             Memory::ReadLinear(memory_, p_, 800.0f + depth * sine_b);
      left[i] = amount * wet_left + dry * left[i];
      const float wet_right = Memory::ReadLinear(memory_, p_, 800.0f + depth * cosine_a) +
                              Memory::ReadLinear(memory_, p_, 1200.0f + depth * cosine_b);
      right[i] = amount * wet_right + dry * right[i];
    }
  }

 private:
  // Interpolates the 4096-step sine table, taking the cosine from the same table 1024 entries, a
  // quarter turn, ahead; phase 0.25 gives x = 1024, t = 0, sine = lut_sine[1024], cosine =
  // lut_sine[2048].
  static void SineAndCosine(float phase, float& sine, float& cosine) {
    const float x = phase * 4096.0f;
    const int32_t i = static_cast<int32_t>(x);
    const float t = x - static_cast<float>(i);
    sine = lut_sine[i] + (lut_sine[i + 1] - lut_sine[i]) * t;
    cosine = lut_sine[i + 1024] + (lut_sine[i + 1025] - lut_sine[i + 1024]) * t;
  }

  uint16_t* memory_;
  int32_t p_ = 0;
  float phase_[2] = {0.0f, 0.0f};
};

class ReferenceEnsemble {
 public:
  explicit ReferenceEnsemble(uint16_t* memory) : memory_(memory) {}

  void Process(float amount, float depth, float* left, float* right, size_t n) {
    using Memory = Sample16Ring<4096>;
    // About one and two thirds of the 4096-step table (4096 / 3 is about 1365), so the three taps
    // sit a third of a cycle apart.
    constexpr int32_t kThirds[3] = {0, 1365, 2730};
    const float dry = 1.0f - 0.5f * amount;
    for (size_t i = 0; i < n; ++i) {
      p_ = p_ == 0 ? 4095 : p_ - 1;
      phase_[0] = Advance(phase_[0], 0.0000157f);
      phase_[1] = Advance(phase_[1], 0.000137f);
      // Truncated table indices: unlike the chorus, these sines are not interpolated between
      // entries.
      const int32_t slow = static_cast<int32_t>(phase_[0] * 4096.0f);
      const int32_t fast = static_cast<int32_t>(phase_[1] * 4096.0f);
      const int32_t left_line = p_;
      const int32_t right_line = p_ + 2048;
      Memory::Write(memory_, left_line, left[i]);
      Memory::Write(memory_, right_line, right[i]);
      float d[3];
      for (int k = 0; k < 3; ++k) {
        // Delay around 1024 from the slow sine at full depth plus the fast sine at a tenth of it;
        // depth 100 with both table values at 0.5 gives 1024 + 50 + 5 = 1079.
        d[k] = 1024.0f + depth * lut_sine[(slow + kThirds[k]) & 4095] +
               0.1f * depth * lut_sine[(fast + kThirds[k]) & 4095];
      }
      // Each side sums two taps of its own line and one of the other line, scaled by 0.33.
      const float wet_left =
          0.33f * (Memory::ReadLinear(memory_, left_line, d[0]) + Memory::ReadLinear(memory_, left_line, d[1]) +
                   Memory::ReadLinear(memory_, right_line, d[2]));
      const float wet_right =
          0.33f * (Memory::ReadLinear(memory_, right_line, d[0]) + Memory::ReadLinear(memory_, right_line, d[1]) +
                   Memory::ReadLinear(memory_, left_line, d[2]));
      left[i] = amount * wet_left + dry * left[i];
      right[i] = amount * wet_right + dry * right[i];
    }
  }

 private:
  uint16_t* memory_;
  int32_t p_ = 0;
  float phase_[2] = {0.0f, 0.0f};
};

struct Case {
  const char* name;
  float amount, depth;
  float level;                 // input amplitude; above 0.5 the memory clips
  std::vector<size_t> chunks;  // chunk sizes, repeated
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The first case runs amount 0 with a nonzero depth, so only the dry path reaches the output; the
// last mixes odd chunk sizes with clipping input.
const Case kCases[] = {
    {"dry", 0.0f, 100.0f, 0.3f, {24}},
    {"string machine chunks", 0.7f, 128.0f, 0.3f, {24, 24, 16}},
    {"largest depth kept", 1.0f, Ensemble::kMaxDepth, 0.4f, {24, 7}},
    {"negative depth", 0.5f, -Chorus::kMaxDepth, 0.4f, {24}},
    {"clipping input, odd chunks", 0.9f, 60.0f, 3.0f, {1, 5, 23, 3, 32, 64, 2}},
};

// Runs the effect and its reference on the same noise with separate memories, comparing each
// chunk's output and then both memories in full.
template <typename Effect, typename Reference>
void Compare(const Case& c) {
  // Two equal zeroed memories, so the last check can compare them entry for entry.
  std::vector<uint16_t> memory(32768, 0), reference_memory(32768, 0);
  Effect effect;
  effect.Init(memory.data());
  effect.set_amount(c.amount);
  effect.set_depth(c.depth);
  Reference reference(reference_memory.data());
  // A fixed seed; left and right draws alternate, and each value goes into both the effect's and
  // the reference's buffers.
  uint32_t seed = 7;
  std::vector<float> left(64), right(64), expected_left(64), expected_right(64);
  // Long enough for the slow sines to pass through their tables.
  for (int chunk = 0; chunk < 20000; ++chunk) {
    // Chunk sizes repeat in the listed order; none is above 64, the length of the buffers.
    const size_t n = c.chunks[static_cast<size_t>(chunk) % c.chunks.size()];
    for (size_t i = 0; i < n; ++i) {
      left[i] = expected_left[i] = 2.0f * c.level * NextNoise(seed);
      right[i] = expected_right[i] = 2.0f * c.level * NextNoise(seed);
    }
    // The effect takes amount and depth from its setters, set once before the loop; the reference
    // takes them on each call.
    effect.Process(left.data(), right.data(), n);
    reference.Process(c.amount, c.depth, expected_left.data(), expected_right.data(), n);
    ASSERT_TRUE(SameSamples(left.data(), expected_left.data(), n)) << "left, chunk " << chunk;
    ASSERT_TRUE(SameSamples(right.data(), expected_right.data(), n)) << "right, chunk " << chunk;
  }
  // Matching outputs could still hide a differing write, so the memories must match too.
  EXPECT_EQ(memory, reference_memory);
}

class ChorusEnsembleReferenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChorusEnsembleReferenceTest, ChorusMatchesTheReferenceBitForBit) {
  Compare<Chorus, ReferenceChorus>(GetParam());
}

TEST_P(ChorusEnsembleReferenceTest, EnsembleMatchesTheReferenceBitForBit) {
  Compare<Ensemble, ReferenceEnsemble>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChorusEnsembleReferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return TestName(info.param.name); });

}  // namespace
}  // namespace reso
