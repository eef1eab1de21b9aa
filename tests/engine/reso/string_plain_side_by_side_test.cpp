// Plain strings (no dispersion) run side by side against the same strings run one after another.
//
// Strings are prepared in turn, the prepared ones run together (at every vector width the machine
// offers: up to eight on a vector of eight); several add into the same buffers, as the strings of
// one voice do. A string that cannot be prepared runs at once, after
// the prepared ones before it. Every buffer must come out with the bits Process gives it, chunk
// after chunk (so the strings' states must match as well).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/reso/string_model.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace reso {
namespace {

constexpr size_t kStrings = 10;
constexpr size_t kBuffers = 3;
constexpr int kChunks = 240;

struct Case {
  std::string name;
  size_t count;                         // strings
  std::array<float, kStrings> hz;       // at the first half of a 40-chunk cycle
  std::array<float, kStrings> hz_b;     // at the second half
  std::array<size_t, kStrings> buffer;  // the buffers each string adds into
  bool ramps;                           // damping, brightness and position move every chunk
  size_t n;                             // frames per chunk; 0 cycles through 1..24
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"four voices, steady", 4, {110, 165, 220, 330}, {110, 165, 220, 330}, {0, 1, 2, 0}, false, 24},
      {"four voices, gliding and ramping", 4, {110, 147, 196, 262}, {98, 175, 233, 294}, {0, 1, 2, 0}, true, 24},
      {"seven strings of one voice",
       7,
       {220, 330, 440, 550, 660, 880, 990},
       {233, 349, 466, 587, 698, 932, 1047},
       {0, 0, 0, 0, 0, 0, 0},
       true,
       24},
      {"three and two strings, chunks of every size",
       5,
       {82, 123, 164, 185, 247},
       {87, 130, 174, 196, 262},
       {0, 0, 1, 1, 1},
       true,
       0},
      {"high strings read what the chunk wrote",
       4,
       {2500, 3000, 1800, 4000},
       {3500, 2000, 4500, 1900},
       {0, 1, 0, 2},
       true,
       24},
      {"strings below 23 Hz among them",
       6,
       {12, 110, 220, 8, 440, 660},
       {110, 15, 220, 330, 9, 660},
       {0, 0, 1, 1, 2, 2},
       true,
       24},
      {"two strings, short chunks", 2, {110, 220}, {165, 247}, {0, 0}, true, 7},
      {"two voices of four strings",
       8,
       {98, 147, 196, 294, 131, 196, 262, 392},
       {104, 156, 208, 311, 139, 208, 277, 415},
       {0, 0, 0, 0, 1, 1, 1, 1},
       true,
       24},
      {"ten strings",
       10,
       {110, 147, 196, 262, 330, 392, 440, 523, 587, 659},
       {117, 156, 208, 277, 349, 415, 466, 554, 622, 698},
       {0, 0, 1, 1, 2, 2, 0, 1, 2, 0},
       true,
       24},
      {"eight strings, one reading what the chunk wrote, chunks of every size",
       8,
       {110, 2600, 220, 330, 440, 550, 660, 770},
       {123, 247, 3100, 370, 494, 587, 698, 784},
       {0, 1, 2, 0, 1, 2, 0, 1},
       true,
       0},
  };
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One set of strings with its buffers.
struct Strings {
  std::array<String, kStrings> strings;
  std::array<std::array<float, 24>, kBuffers> out;
  std::array<std::array<float, 24>, kBuffers> aux;
};

class PlainStringsSideBySide : public ::testing::TestWithParam<Case> {};

void ExpectSameBitsAsOneAfterAnother(const Case& c) {
  static Strings side, alone;  // static: the lines are 12 KiB each
  for (Strings* set : {&side, &alone}) {
    for (String& string : set->strings) string.Init(false);
  }
  std::array<std::array<float, 24>, kStrings> inputs;
  uint32_t noise = 9;
  for (int k = 0; k < kChunks; ++k) {
    const size_t n = c.n != 0 ? c.n : static_cast<size_t>(k % 24) + 1;
    for (size_t s = 0; s < c.count; ++s) {
      for (size_t i = 0; i < n; ++i)
        inputs[s][i] = (static_cast<size_t>(k % 30) == s ? 0.5f : 0.002f) * tolvane::test::NextNoise(noise);
    }
    const bool first_half = (k / 20) % 2 == 0;
    for (Strings* set : {&side, &alone}) {
      for (size_t s = 0; s < c.count; ++s) {
        String& string = set->strings[s];
        const float step = c.ramps ? static_cast<float>(k % 7) : 0.0f;
        string.set_frequency((first_half ? c.hz[s] : c.hz_b[s]) / 48000.0f);
        string.set_brightness(0.3f + 0.05f * step + 0.02f * static_cast<float>(s));
        string.set_damping(0.5f + 0.04f * step);
        string.set_position(0.2f + 0.03f * step + 0.05f * static_cast<float>(s));
      }
      for (size_t b = 0; b < kBuffers; ++b) {
        set->out[b].fill(0.125f * static_cast<float>(b));
        set->aux[b].fill(-0.25f);
      }
    }

    for (size_t s = 0; s < c.count; ++s) {
      alone.strings[s].Process(inputs[s].data(), alone.out[c.buffer[s]].data(), alone.aux[c.buffer[s]].data(), n);
    }

    String::PlainPlan plans[kStrings];
    size_t prepared = 0;
    for (size_t s = 0; s < c.count; ++s) {
      String::PlainPlan& plan = plans[prepared];
      float* out = side.out[c.buffer[s]].data();
      float* aux = side.aux[c.buffer[s]].data();
      if (side.strings[s].PreparePlain(n, plan)) {
        plan.in = inputs[s].data();
        plan.out = out;
        plan.aux = aux;
        ++prepared;
      } else {
        String::RunPlain(plans, prepared, n);
        prepared = 0;
        side.strings[s].Process(inputs[s].data(), out, aux, n);
      }
    }
    String::RunPlain(plans, prepared, n);

    for (size_t b = 0; b < kBuffers; ++b) {
      ASSERT_TRUE(tolvane::test::SameSamples(side.out[b].data(), alone.out[b].data(), n))
          << "out " << b << ", chunk " << k;
      ASSERT_TRUE(tolvane::test::SameSamples(side.aux[b].data(), alone.aux[b].data(), n))
          << "aux " << b << ", chunk " << k;
    }
  }
}

TEST_P(PlainStringsSideBySide, SameBitsAsOneAfterAnother) {
  tolvane::test::ForEachVectorWidth([this](BK::VectorWidth) { ExpectSameBitsAsOneAfterAnother(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Settings, PlainStringsSideBySide, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso
