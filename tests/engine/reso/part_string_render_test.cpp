// Renders of the string models held to fixed bits.
//
// The part runs its string voices' excitation (excitation low-pass, plucker burst, DC blocker) and
// their strings several voices at once, drawing from the shared random source in voice order; the
// sympathetic strings of all voices run side by side, first every voice's driving string, then
// the strings it drives.
// These renders were recorded from the plain voice-by-voice rendering; every sample of both
// outputs, and where the shared random source ends, must keep those bits.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "engine/reso/part.h"
#include "engine/reso/random.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

struct Case {
  std::string name;
  int polyphony;
  bool internal_exciter;
  bool input;  // noise at the input, else silence
  // Structure at the first and second half of a 30-chunk cycle (below 0.24: a curved bridge).
  float structure_a;
  float structure_b;
  size_t n;  // frames per chunk; 0 cycles through 1..24
  int chunks;
  bool chord_once;        // one chord at the start that dies away, else strums all along
  uint64_t hash;          // denormals kept
  uint64_t flushed_hash;  // flushed to zero, as on the audio thread
  Part::Model model = Part::kString;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"four plucked curved bridges", 4, true, false, 0.1f, 0.1f, 24, 400, false, 0xdef30e4cf29c1796ull,
       0xdef30e4cf29c1796ull},
      {"four bridges ramping into stiffness", 4, true, false, 0.05f, 0.6f, 24, 400, false, 0xc9196d2c67bc3537ull,
       0xc9196d2c67bc3537ull},
      {"four voices fed noise, plucked", 4, true, true, 0.15f, 0.2f, 24, 400, false, 0xc302008ee296f456ull,
       0xc302008ee296f456ull},
      {"four voices fed noise, no plucker", 4, false, true, 0.1f, 0.3f, 24, 400, false, 0xf8259c6aae7e3ec5ull,
       0xf8259c6aae7e3ec5ull},
      {"three voices, chunks of every size", 3, true, false, 0.1f, 0.22f, 0, 400, false, 0xe9cf79a7ef1e779bull,
       0xe9cf79a7ef1e779bull},
      {"two voices, short chunks", 2, true, true, 0.2f, 0.0f, 7, 400, false, 0x444f7c236c1e6c06ull,
       0x444f7c236c1e6c06ull},
      {"one voice", 1, true, false, 0.1f, 0.6f, 24, 400, false, 0x532e271670d76d4ull, 0x532e271670d76d4ull},
      {"four stiff strings", 4, true, false, 0.5f, 0.9f, 24, 400, false, 0x2f8816197aa69bbcull, 0x2f8816197aa69bbcull},
      {"a chord dying away", 4, true, false, 0.1f, 0.12f, 24, 6000, true, 0x68c9597580d9f8c0ull, 0x68c9597580d9f8c0ull},
      // Sympathetic strings: each voice's first string drives the others. Structures near 0 tune
      // some of them far below 23.5 Hz.
      {"sympathetic, two voices of four strings", 2, true, false, 0.45f, 0.05f, 24, 400, false, 0x35a92b25acb493d9ull,
       0x35a92b25acb493d9ull, Part::kSympatheticStrings},
      {"sympathetic, four voices fed noise", 4, true, true, 0.3f, 0.7f, 24, 400, false, 0xcc290e0b104d0493ull,
       0xcc290e0b104d0493ull, Part::kSympatheticStrings},
      {"sympathetic, one voice of eight strings", 1, false, true, 0.6f, 0.2f, 24, 400, false, 0xd8dd93c897873c14ull,
       0xd8dd93c897873c14ull, Part::kSympatheticStrings},
      {"sympathetic, three voices, chunks of every size", 3, true, false, 0.45f, 0.9f, 0, 400, false,
       0x314ac405f80d6a5eull, 0x314ac405f80d6a5eull, Part::kSympatheticStrings},
      {"chords, four voices", 4, true, false, 0.0f, 0.0f, 24, 400, false, 0xb18c8de992809867ull, 0xb18c8de992809867ull,
       Part::kSympatheticStringsQuantized},
      {"chords, two voices, short chunks", 2, true, true, 0.0f, 0.0f, 7, 400, false, 0x225e751fd6483cafull,
       0x225e751fd6483cafull, Part::kSympatheticStringsQuantized},
      {"a chord of sympathetic strings dying away", 4, true, false, 0.45f, 0.45f, 24, 6000, true, 0x76636c684e7035f4ull,
       0x76636c684e7035f4ull, Part::kSympatheticStringsQuantized},
  };
  return cases;
}

// FNV-1a over 32-bit words.
void Mix(uint64_t& hash, uint32_t word) {
  for (int b = 0; b < 4; ++b) {
    hash ^= (word >> (8 * b)) & 0xffu;
    hash *= 0x100000001b3ull;
  }
}

uint64_t Render(const Case& c) {
  dsp::Random::Seed(dsp::Random::kInitialState);
  auto memory = std::make_unique<std::array<uint16_t, Reverb::kMemorySize>>();
  auto part = std::make_unique<Part>();
  part->Init(memory->data());
  part->set_model(c.model);
  part->set_polyphony(c.polyphony);
  PerformanceState state = {};
  state.internal_exciter = c.internal_exciter ? 1 : 0;
  Patch patch = {0.1f, 0.6f, 0.7f, 0.3f};
  const float notes[] = {45.0f, 52.0f, 57.0f, 64.0f, 69.0f, 76.0f, 40.0f, 88.0f};
  std::array<float, Part::kMaxChunkSize> in{}, out{}, aux{};
  uint32_t noise = 5;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int k = 0; k < c.chunks; ++k) {
    const size_t n = c.n != 0 ? c.n : static_cast<size_t>(k % 24) + 1;
    // Strums close together (a chord), then apart; the notes move between strums.
    const int beat = c.chord_once && k >= 37 ? 1 : k % 37;
    state.strum = (beat == 0 || beat == 2 || beat == 3 || beat == 20) ? 1 : 0;
    state.note = notes[(k / 3) % 8];
    state.chord = (k / 50) % 11;  // the chord models only
    const bool first_half = (k / 15) % 2 == 0;
    patch.structure = first_half ? c.structure_a : c.structure_b;
    patch.brightness = 0.3f + 0.05f * static_cast<float>(k % 11);
    patch.position = 0.1f + 0.1f * static_cast<float>((k / 37) % 9);
    for (size_t i = 0; i < n; ++i) {
      in[i] = c.input ? (k % 50 < 5 ? 0.5f : 0.01f) * tolvane::test::NextNoise(noise) : 0.0f;
    }
    part->Process(state, patch, in.data(), out.data(), aux.data(), n);
    for (size_t i = 0; i < n; ++i) {
      Mix(hash, std::bit_cast<uint32_t>(out[i]));
      Mix(hash, std::bit_cast<uint32_t>(aux[i]));
    }
  }
  Mix(hash, dsp::Random::state());
  return hash;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PartStringRender : public ::testing::TestWithParam<Case> {};

// Renders with denormals flushed to zero and treated as zero (MXCSR FTZ and DAZ) when `flush`.
uint64_t RenderIn(const Case& c, bool flush) {
  const unsigned saved = _mm_getcsr();
  if (flush) _mm_setcsr(saved | 0x8040u);
  const uint64_t hash = Render(c);
  _mm_setcsr(saved);
  return hash;
}

TEST_P(PartStringRender, KeepsTheRecordedBits) {
  const Case& c = GetParam();
  EXPECT_EQ(RenderIn(c, false), c.hash) << std::hex << "0x" << RenderIn(c, false);
  EXPECT_EQ(RenderIn(c, true), c.flushed_hash) << std::hex << "0x" << RenderIn(c, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartStringRender, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return tolvane::test::TestName(info.param.name); });

}  // namespace
}  // namespace reso
