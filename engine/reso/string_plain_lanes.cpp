// Plain strings of several voices side by side, four on the lanes of one vector.

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/reso/float_lanes.h"
#include "engine/reso/parameter_ramp.h"
#include "engine/reso/string_model.h"

namespace reso {

namespace {

// Loop lengths and pick-up points far beyond any a plain string sets (or NaN) go through Process,
// whose reads convert them to 64-bit indices; the lanes convert to 32 bits.
constexpr float kMaxLanePosition = 65536.0f;

bool InLaneRange(float x) { return x >= 0.0f && x < kMaxLanePosition; }

// Found while the program loads, so that the audio thread only reads it.
const bool kAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

bool String::PreparePlain(size_t n, PlainPlan& plan) {
  if (dispersion_enabled_ || n == 0 || n > kMaxSideBySideChunk) return false;
  plan.targets = ConfigureChunk(n);
  const ChunkTargets& t = plan.targets;
  if (t.src != 1.0f) return false;
  // Every ramp runs between its ends, and every read position is their product.
  for (float end :
       {delay_, t.delay, clamped_position_, t.clamped_position, previous_damping_compensation_, t.compensation}) {
    if (!InLaneRange(end)) return false;
  }
  plan.string = this;
  return true;
}

// One string's chunk while it runs beside others: its ramps, as ProcessInternal sets them up (each
// hands its target back to the string at the end), and its delay line.
struct String::PlainLane {
  ParameterRamp delay;
  ParameterRamp position;
  ParameterRamp dispersion;
  ParameterRamp compensation;
  StringLine::Cursor line;

  PlainLane(String& string, const ChunkTargets& targets, int steps)
      : delay(string.delay_, targets.delay, steps),
        position(string.clamped_position_, targets.clamped_position, steps),
        dispersion(string.previous_dispersion_, string.dispersion_, steps),
        compensation(string.previous_damping_compensation_, targets.compensation, steps),
        line(string.string_.cursor()) {}
};

// The loop of ProcessBlocks and ProcessFixedReads without dispersion, on lanes: every lane
// computes exactly what they compute for its string (a ramp that holds still gives the fixed
// reads' positions on every step), and only the delay-line reads and writes go one string at a
// time. Lanes from kCount on carry zeros. Built for AVX2 as well as for any x86-64 and picked by
// hand (see RunFourCurvedBridges); AVX2 brings no fused multiply-add here, so the bits are the
// same.
template <size_t kCount>
[[gnu::always_inline]] inline void String::RunPlainLanesLoop(std::optional<PlainLane>* lanes, const PlainPlan* plans,
                                                             size_t n) {
  String* strings[kCount];
  for (size_t l = 0; l < kCount; ++l) strings[l] = plans[l].string;
  auto gather = [&](auto field) {
    Float4 lanes4 = Broadcast(0.0f);
    for (size_t l = 0; l < kCount; ++l) lanes4[l] = field(l);
    return lanes4;
  };
  Float4 delay = gather([&](size_t l) { return lanes[l]->delay.value(); });
  const Float4 delay_step = gather([&](size_t l) { return lanes[l]->delay.increment(); });
  Float4 position = gather([&](size_t l) { return lanes[l]->position.value(); });
  const Float4 position_step = gather([&](size_t l) { return lanes[l]->position.increment(); });
  Float4 compensation = gather([&](size_t l) { return lanes[l]->compensation.value(); });
  const Float4 compensation_step = gather([&](size_t l) { return lanes[l]->compensation.increment(); });
  Float4 fir_x1 = gather([&](size_t l) { return strings[l]->fir_damping_filter_.x1; });
  Float4 fir_x2 = gather([&](size_t l) { return strings[l]->fir_damping_filter_.x2; });
  Float4 brightness = gather([&](size_t l) { return strings[l]->fir_damping_filter_.brightness; });
  const Float4 brightness_step = gather([&](size_t l) { return strings[l]->fir_damping_filter_.brightness_step; });
  Float4 gain = gather([&](size_t l) { return strings[l]->fir_damping_filter_.gain; });
  const Float4 gain_step = gather([&](size_t l) { return strings[l]->fir_damping_filter_.gain_step; });
  const Float4 g = gather([&](size_t l) { return strings[l]->iir_damping_filter_.g(); });
  const Float4 r = gather([&](size_t l) { return strings[l]->iir_damping_filter_.r(); });
  const Float4 h = gather([&](size_t l) { return strings[l]->iir_damping_filter_.h(); });
  Float4 s1 = gather([&](size_t l) { return strings[l]->iir_damping_filter_.s1(); });
  Float4 s2 = gather([&](size_t l) { return strings[l]->iir_damping_filter_.s2(); });
  Float4 out_newest = gather([&](size_t l) { return strings[l]->out_samples_[0]; });
  Float4 out_previous = gather([&](size_t l) { return strings[l]->out_samples_[1]; });
  Float4 aux_newest = gather([&](size_t l) { return strings[l]->aux_samples_[0]; });
  Float4 aux_previous = gather([&](size_t l) { return strings[l]->aux_samples_[1]; });
  StringLine::Cursor* lines[kCount];
  for (size_t l = 0; l < kCount; ++l) lines[l] = &lanes[l]->line;

  Float4 outs[kMaxSideBySideChunk];
  Float4 auxes[kMaxSideBySideChunk];
  for (size_t i = 0; i < n; ++i) {
    delay += delay_step;
    position += position_step;
    const Float4 comb = delay * position;
    compensation += compensation_step;
    const Float4 d = delay * compensation - 1.0f;  // see ChunkLoop::ComputeLoopSample
    const Int4 whole = __builtin_convertvector(d, Int4);
    const Float4 t = d - __builtin_convertvector(whole, Float4);
    // The Hermite read (StringLine::Hermite's arithmetic) from the four cells around each delay.
    Float4 xm1 = Broadcast(0.0f), x0 = xm1, x1 = xm1, x2 = xm1;
    {
      float cells[4][4] = {};
      for (size_t l = 0; l < kCount; ++l) lines[l]->CellsAround(whole[l], cells[l]);
      std::memcpy(&xm1, cells[0], sizeof(Float4));
      std::memcpy(&x0, cells[1], sizeof(Float4));
      std::memcpy(&x1, cells[2], sizeof(Float4));
      std::memcpy(&x2, cells[3], sizeof(Float4));
      Transpose(xm1, x0, x1, x2);
    }
    const Float4 c = (x1 - xm1) * 0.5f;
    const Float4 v = x0 - x1;
    const Float4 w2 = c + v;
    const Float4 a = w2 + v + (x2 - x0) * 0.5f;
    const Float4 b = w2 + a;
    Float4 s = ((a * t - b) * t + c) * t + x0;
    // Input, loss filter, low-pass.
    s += gather([&](size_t l) { return plans[l].in[i]; });
    const Float4 filtered = gain * ((1.0f + brightness) * 0.5f * fir_x1 + (1.0f - brightness) * 0.25f * (s + fir_x2));
    fir_x2 = fir_x1;
    fir_x1 = s;
    brightness += brightness_step;
    gain += gain_step;
    Float4 bp, lp;
    StateVariableFilter::Step(filtered, g, r, h, s1, s2, bp, lp);
    // The write and the pick-up read.
    out_previous = out_newest;
    out_newest = lp;
    aux_previous = aux_newest;
    const Int4 comb_whole = __builtin_convertvector(comb, Int4);
    const Float4 comb_t = comb - __builtin_convertvector(comb_whole, Float4);
    Float4 comb_a = Broadcast(0.0f), comb_b = comb_a;
    for (size_t l = 0; l < kCount; ++l) {
      lines[l]->Write(lp[l]);
      comb_a[l] = lines[l]->Read(static_cast<size_t>(static_cast<int64_t>(comb_whole[l])));
      comb_b[l] = lines[l]->Read(static_cast<size_t>(static_cast<int64_t>(comb_whole[l]) + 1));
    }
    aux_newest = comb_a + (comb_b - comb_a) * comb_t;
    outs[i] = out_previous + (out_newest - out_previous);
    auxes[i] = aux_previous + (aux_newest - aux_previous);
  }

  // Into the outputs, plan after plan.
  for (size_t l = 0; l < kCount; ++l) {
    for (size_t i = 0; i < n; ++i) {
      plans[l].out[i] += outs[i][l];
      plans[l].aux[i] += auxes[i][l];
    }
  }
  for (size_t l = 0; l < kCount; ++l) {
    String& string = *strings[l];
    LossFilter& fir = string.fir_damping_filter_;
    fir.x1 = fir_x1[l];
    fir.x2 = fir_x2[l];
    fir.brightness = brightness[l];
    fir.gain = gain[l];
    string.iir_damping_filter_.set_state(s1[l], s2[l]);
    string.out_samples_[0] = out_newest[l];
    string.out_samples_[1] = out_previous[l];
    string.aux_samples_[0] = aux_newest[l];
    string.aux_samples_[1] = aux_previous[l];
  }
}

template <size_t kCount>
void String::RunPlainLanesPlain(std::optional<PlainLane>* lanes, const PlainPlan* plans, size_t n) {
  RunPlainLanesLoop<kCount>(lanes, plans, n);
}

template <size_t kCount>
[[gnu::target("avx2")]] void String::RunPlainLanesAvx2(std::optional<PlainLane>* lanes, const PlainPlan* plans,
                                                       size_t n) {
  RunPlainLanesLoop<kCount>(lanes, plans, n);
}

template <size_t kCount>
void String::RunPlainLanes(const PlainPlan* plans, size_t n) {
  std::optional<PlainLane> lanes[kCount];
  for (size_t l = 0; l < kCount; ++l) lanes[l].emplace(*plans[l].string, plans[l].targets, static_cast<int>(n));
  if (kAvx2) {
    RunPlainLanesAvx2<kCount>(lanes, plans, n);
  } else {
    RunPlainLanesPlain<kCount>(lanes, plans, n);
  }
  for (size_t l = 0; l < kCount; ++l) plans[l].string->string_.Commit(lanes[l]->line);
}

void String::RunPlain(const PlainPlan* plans, size_t count, size_t n) {
  for (; count >= 4; plans += 4, count -= 4) RunPlainLanes<4>(plans, n);
  switch (count) {
    case 0:
      break;
    case 1:
      // Alone it runs as fast through its own loop (its chunk's settings stand).
      plans[0].string->Process(plans[0].in, plans[0].out, plans[0].aux, n);
      break;
    case 2:
      RunPlainLanes<2>(plans, n);
      break;
    default:
      RunPlainLanes<3>(plans, n);
      break;
  }
}

}  // namespace reso
