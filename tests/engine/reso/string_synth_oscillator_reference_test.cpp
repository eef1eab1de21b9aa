// The string machine's oscillator lanes against a plain per-sample reference of one oscillator.
//
// The lanes step four to eight oscillators at once, take both edges of the square without a
// branch and hand four samples at a time through a transpose; the reference below steps one
// oscillator with an `if` per edge, in the same float operations and the same order. Every lane
// must match it bit for bit, whatever its neighbours do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/reso/string_synth_oscillator.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace reso {
namespace {

using tolvane::test::SameSamples;
using tolvane::test::TestName;

// One oscillator, one sample at a time.
class ReferenceOscillator {
 public:
  explicit ReferenceOscillator(bool fundamental) : fundamental_(fundamental) {}

  // n samples towards the target; the increment ramps only on a fundamental.
  void Render(const StringSynthOscillatorTarget& target, float* row, size_t n) {
    const float scale = 1.0f / static_cast<float>(n);
    const float start = fundamental_ ? increment_ : target.increment;
    const float increment_step = (target.increment - start) * scale;
    const float square_gain_step = (target.square_gain - square_gain_) * scale;
    const float saw_gain_step = (target.saw_gain - saw_gain_) * scale;
    increment_ = start;
    for (size_t i = 0; i < n; ++i) {
      increment_ += increment_step;
      square_gain_ += square_gain_step;
      saw_gain_ += saw_gain_step;
      row[i] = Step(increment_);
    }
    increment_ = target.increment;
    square_gain_ = target.square_gain;
    saw_gain_ = target.saw_gain;
  }

 private:
  float Step(float k) {
    phase_ += k;
    float next_square = 0.0f;
    float next_saw = 0.0f;
    if (!high_ && phase_ >= 0.5f) {
      const float t = (phase_ - 0.5f) / k;
      high_ = true;
      square_ += 0.5f * t * t;
      next_square = -0.5f * (1.0f - t) * (1.0f - t);
    }
    if (phase_ >= 1.0f) {
      const float t = (phase_ - 1.0f) / k;
      high_ = false;
      square_ -= 0.5f * t * t;
      saw_ -= 0.5f * t * t;
      const float residual = 0.5f * (1.0f - t) * (1.0f - t);
      next_square += residual;
      next_saw += residual;
      phase_ -= 1.0f;
    }
    float y;
    if (fundamental_) {
      filter_ += (4.0f * (square_ - 0.5f) - filter_) * 2.0f * k;
      y = square_gain_ * filter_ + saw_gain_ * (2.0f * saw_ - 1.0f);
    } else {
      const float bipolar = 2.0f * square_ - 1.0f;
      filter_ += (bipolar - filter_) * 2.0f * k;
      y = square_gain_ * 0.5f * (bipolar - filter_) + saw_gain_ * (2.0f * saw_ - 1.0f);
    }
    square_ = (phase_ >= 0.5f ? 1.0f : 0.0f) + next_square;
    saw_ = phase_ + next_saw;
    return y;
  }

  bool fundamental_;
  bool high_ = false;
  float phase_ = 0.0f;
  float increment_ = 0.01f;
  float square_ = 0.0f, saw_ = 0.0f, filter_ = 0.0f;
  float square_gain_ = 0.0f, saw_gain_ = 0.0f;
};

struct Case {
  const char* name;
  float low, high;             // increments of the lanes, spread between these (cycles per sample)
  float glide;                 // factor on the increments every other chunk
  std::vector<size_t> chunks;  // chunk sizes, repeated
};

const Case kCases[] = {
    {"deep notes", 0.0004f, 0.003f, 1.0f, {24}},
    {"middle notes", 0.005f, 0.04f, 1.0f, {24, 24, 16}},
    {"top octave, fading and near the limit", 0.15f, 0.2499f, 1.0f, {24}},
    {"gliding notes", 0.002f, 0.2f, 1.2f, {24, 16}},
    {"odd chunk sizes", 0.01f, 0.24f, 0.9f, {1, 7, 23, 3, 24, 5, 2}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StringSynthOscillatorReferenceTest : public ::testing::TestWithParam<Case> {};

// `count` oscillators of one kind rendered through the engine's entry point, each against its own
// reference.
void CompareLanes(const Case& c, bool fundamental, int count) {
  std::vector<StringSynthOscillator> oscillators(static_cast<size_t>(count));
  std::vector<ReferenceOscillator> references(static_cast<size_t>(count), ReferenceOscillator(fundamental));
  std::vector<std::vector<float>> rows(static_cast<size_t>(count), std::vector<float>(24));
  for (StringSynthOscillator& oscillator : oscillators) oscillator.Init();

  for (int chunk = 0; chunk < 400; ++chunk) {
    const size_t n = c.chunks[static_cast<size_t>(chunk) % c.chunks.size()];
    std::vector<StringSynthOscillatorLane> lanes;
    for (int lane = 0; lane < count; ++lane) {
      const float position = count > 1 ? static_cast<float>(lane) / static_cast<float>(count - 1) : 0.5f;
      float increment = c.low + (c.high - c.low) * position;
      if (chunk % 2 == 1) increment = std::min(increment * c.glide, 0.2499f);
      // Gains that swing and change sign, so that the ramps cross zero.
      const float square_gain = 0.3f * static_cast<float>((chunk + lane) % 5) - 0.5f;
      const float saw_gain = 0.2f * static_cast<float>((chunk * 3 + lane) % 7) - 0.6f;
      const size_t l = static_cast<size_t>(lane);
      lanes.push_back({&oscillators[l], {increment, fundamental, square_gain, saw_gain}, rows[l].data()});
    }
    RenderStringSynthOscillators(lanes.data(), count, fundamental, n);
    for (size_t l = 0; l < lanes.size(); ++l) {
      float expected[24];
      references[l].Render(lanes[l].target, expected, n);
      ASSERT_TRUE(SameSamples(rows[l].data(), expected, n)) << "chunk " << chunk << ", lane " << l;
    }
  }
}

// compare(fundamental, count) at every vector width the machine offers (four lanes to a vector,
// or eight), for either kind: one lane, part of a vector, whole vectors of four and eight, two
// vectors and a rest.
template <typename Compare>
void ForEachWidthKindAndCount(const Compare& compare) {
  tolvane::test::ForEachVectorWidth([&](BK::VectorWidth) {
    for (const bool fundamental : {true, false}) {
      for (const int count : {1, 3, 4, 8, 11, 16, 24}) {
        SCOPED_TRACE(std::string(fundamental ? "fundamentals" : "octaves") + ", " + std::to_string(count) + " lanes");
        compare(fundamental, count);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  });
}

TEST_P(StringSynthOscillatorReferenceTest, EveryLaneMatchesTheReferenceBitForBit) {
  const Case& c = GetParam();
  ForEachWidthKindAndCount([&](bool fundamental, int count) { CompareLanes(c, fundamental, count); });
}

INSTANTIATE_TEST_SUITE_P(Cases, StringSynthOscillatorReferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return TestName(info.param.name); });

// Silent oscillators (every gain 0) that rest through some chunks leave the state, and the rows
// of the chunks that render, of oscillators that render throughout.
void CompareRestingLanes(const Case& c, bool fundamental, int count) {
  const size_t lanes_count = static_cast<size_t>(count);
  std::vector<StringSynthOscillator> rendering(lanes_count), resting(lanes_count);
  for (StringSynthOscillator& oscillator : rendering) oscillator.Init();
  for (StringSynthOscillator& oscillator : resting) oscillator.Init();
  std::vector<std::vector<float>> rendered(lanes_count, std::vector<float>(24)), rows(lanes_count, std::vector<float>(24));
  for (int chunk = 0; chunk < 400; ++chunk) {
    const size_t n = c.chunks[static_cast<size_t>(chunk) % c.chunks.size()];
    std::vector<StringSynthOscillatorLane> a, b;
    for (size_t l = 0; l < lanes_count; ++l) {
      const float position = count > 1 ? static_cast<float>(l) / static_cast<float>(count - 1) : 0.5f;
      float increment = c.low + (c.high - c.low) * position;
      if (chunk % 2 == 1) increment = std::min(increment * c.glide, 0.2499f);
      a.push_back({&rendering[l], {increment, fundamental, 0.0f, 0.0f}, rendered[l].data()});
      b.push_back({&resting[l], {increment, fundamental, 0.0f, 0.0f}, rows[l].data()});
    }
    RenderStringSynthOscillators(a.data(), count, fundamental, n);
    const bool rest = chunk % 5 != 0;
    if (rest) {
      RestStringSynthOscillators(b.data(), count, fundamental, n);
    } else {
      RenderStringSynthOscillators(b.data(), count, fundamental, n);
    }
    for (size_t l = 0; l < lanes_count; ++l) {
      const StringSynthOscillator& x = rendering[l];
      const StringSynthOscillator& y = resting[l];
      const float xs[] = {x.phase, x.increment, x.square, x.saw, x.filter, x.square_gain, x.saw_gain};
      const float ys[] = {y.phase, y.increment, y.square, y.saw, y.filter, y.square_gain, y.saw_gain};
      ASSERT_TRUE(SameSamples(xs, ys, std::size(xs)) && x.high == y.high) << "chunk " << chunk << ", lane " << l;
      if (!rest) {
        ASSERT_TRUE(SameSamples(rendered[l].data(), rows[l].data(), n)) << "chunk " << chunk << ", lane " << l;
      }
    }
  }
}

TEST_P(StringSynthOscillatorReferenceTest, SilentLanesRestIntoTheStateTheyRenderInto) {
  const Case& c = GetParam();
  ForEachWidthKindAndCount([&](bool fundamental, int count) { CompareRestingLanes(c, fundamental, count); });
}

}  // namespace
}  // namespace reso
