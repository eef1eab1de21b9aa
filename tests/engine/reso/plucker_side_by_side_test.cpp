// Pluckers of several voices shaped side by side against the same pluckers run one after another.
//
// Each voice's burst is drawn in voice order from the shared random source, then four pluckers'
// combs and low-passes run on lanes. Every plucker must give the bits Process gives it, chunk
// after chunk (so the state it keeps is the same), including the silence after a burst dies away
// and a lane without a plucker.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

#include "engine/reso/plucker.h"
#include "engine/reso/random.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

constexpr size_t kVoices = 4;

struct Rig {
  std::array<Plucker, kVoices> side, alone;
  Rig() {
    for (size_t v = 0; v < kVoices; ++v) {
      side[v].Init();
      alone[v].Init();
    }
  }
};

// Voice v strums every `gap` chunks (offset by 3 v; a gap beyond `chunks` strums each voice once),
// at its own pitch, cutoff and pluck point; the `missing` voice runs alone only (a lane without a
// plucker). Returns the voices' silent chunks (nothing drawn) side by side.
size_t RunAndCompare(size_t gap, size_t chunks, size_t n, int missing) {
  static Rig rig;  // static: the combs are 1 KiB each
  rig = Rig();
  const float hz[kVoices] = {110.0f, 2637.0f, 55.0f, 7040.0f};
  uint32_t random = 4242u;
  size_t silent = 0;
  for (size_t k = 0; k < chunks; ++k) {
    for (size_t v = 0; v < kVoices; ++v) {
      if (gap != 0 && (gap > chunks ? k == 3 * v : (k + 3 * v) % gap == 0)) {
        const float position = 0.15f * static_cast<float>(v) + 0.01f * static_cast<float>(k % 7);
        const float cutoff = 0.01f + 0.1f * static_cast<float>(v);
        rig.side[v].Trigger(hz[v] / 48000.0f, cutoff, position);
        rig.alone[v].Trigger(hz[v] / 48000.0f, cutoff, position);
      }
    }
    // One after another.
    std::array<std::array<float, Plucker::kMaxChunk>, kVoices> expected{};
    dsp::Random::Seed(random);
    for (size_t v = 0; v < kVoices; ++v) {
      if (static_cast<int>(v) != missing) rig.alone[v].Process(expected[v].data(), n);
    }
    const uint32_t end = dsp::Random::state();
    // Drawn in voice order, shaped side by side.
    std::array<std::array<float, Plucker::kMaxChunk>, kVoices> noise{}, got{};
    Plucker* lanes[kVoices] = {};
    dsp::Random::Seed(random);
    for (size_t v = 0; v < kVoices; ++v) {
      if (static_cast<int>(v) == missing) continue;
      if (rig.side[v].DrawBurst(noise[v].data(), n)) {
        lanes[v] = &rig.side[v];
      } else {
        ++silent;
      }
    }
    EXPECT_EQ(dsp::Random::state(), end);
    random = end;
    {
      Plucker::FourLanes four(lanes);
      for (size_t i = 0; i < n; ++i) {
        // The samples alternate between the step that runs every lane's comb and the one that skips
        // the combs of lanes without a plucker.
        const Float4 x = {noise[0][i], noise[1][i], noise[2][i], noise[3][i]};
        const Float4 y = i % 2 == 0 ? four.Next<false>(x) : four.Next<true>(x);
        for (size_t v = 0; v < kVoices; ++v) got[v][i] = y[v];
      }
      four.Commit();
    }
    for (size_t v = 0; v < kVoices; ++v) {
      if (static_cast<int>(v) == missing) continue;
      EXPECT_TRUE(tolvane::test::SameSamples(got[v].data(), expected[v].data(), n)) << "chunk " << k << " voice " << v;
      if (::testing::Test::HasFailure()) return silent;
    }
  }
  return silent;
}

TEST(PluckerSideBySide, SameBitsAsOneAfterAnother) {
  struct Case {
    size_t gap, chunks, n;
    int missing;
  };
  const Case cases[] = {
      {7, 300, 24, -1},  // strums close together
      {40, 300, 13, 2},  // a lane without a plucker, odd chunks
      {1, 50, 24, -1},   // a new burst every chunk
      {0, 20, 24, -1},   // never triggered: the filters at rest from Init
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gap << ", n " << c.n << ", missing " << c.missing);
    RunAndCompare(c.gap, c.chunks, c.n, c.missing);
  }
}

// One strum per voice left to die away: the bursts must end (silence, nothing drawn) at the same
// chunk as one after another, on lanes too.
TEST(PluckerSideBySide, BurstsDieAwayAtTheSameChunk) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040u);  // denormals flushed, as on the audio thread
  const size_t silent = RunAndCompare(100000, 3000, 24, -1);
  _mm_setcsr(saved);
  EXPECT_GT(silent, 1000u);
}

}  // namespace
}  // namespace reso
