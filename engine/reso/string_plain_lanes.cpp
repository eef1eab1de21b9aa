// Plain strings of several voices side by side, up to four on the lanes of one vector (or up to
// eight on a vector of eight, built for AVX2).

#include <cstring>
#include <type_traits>

#include "engine/base/vector_width.h"
#include "engine/reso/float_lanes.h"
#include "engine/reso/string_model.h"

namespace reso {

namespace {

// Loop lengths and pick-up points far beyond any a plain string sets (or NaN) go through Process,
// whose reads convert them to 64-bit indices; the lanes convert to 32 bits.
constexpr float kMaxLanePosition = 65536.0f;

bool InLaneRange(float x) { return x >= 0.0f && x < kMaxLanePosition; }

using Float2 = float __attribute__((vector_size(8)));
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int32_t __attribute__((vector_size(32)));

// Samples i .. i + 3 of up to four buffers (rows) as four vectors of lanes, one per sample, and
// back; the lanes from kCount on are zeros or dropped.
template <size_t kCount>
[[gnu::always_inline]] inline void LoadColumns(const float* const* rows, size_t i, Float4* columns) {
  for (size_t l = 0; l < 4; ++l) {
    columns[l] = Broadcast(0.0f);
    if (l < kCount) std::memcpy(&columns[l], rows[l] + i, sizeof(Float4));
  }
  Transpose(columns[0], columns[1], columns[2], columns[3]);
}

// The lanes of a vector of four or eight floats in groups of four: group q holds lanes 4q .. 4q + 3.
// (Operands by reference: a vector of eight is never passed by value, see vector_width.h.)
template <typename Lanes>
constexpr size_t kGroups = sizeof(Lanes) / sizeof(Float4);

template <typename Lanes>
[[gnu::always_inline]] inline void JoinGroups(const Float4* groups, Lanes& lanes) {
  if constexpr (kGroups<Lanes> == 1) {
    lanes = groups[0];
  } else {
    lanes = __builtin_shufflevector(groups[0], groups[1], 0, 1, 2, 3, 4, 5, 6, 7);
  }
}

template <typename Lanes>
[[gnu::always_inline]] inline void SplitGroups(const Lanes& lanes, Float4* groups) {
  if constexpr (kGroups<Lanes> == 1) {
    groups[0] = lanes;
  } else {
    groups[0] = __builtin_shufflevector(lanes, lanes, 0, 1, 2, 3);
    groups[1] = __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7);
  }
}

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

// Up to four (or eight) plain strings' chunk on lanes (lanes from kCount on carry zeros): the steps
// of the loop of ProcessBlocks and ProcessFixedReads without dispersion, every lane computing
// exactly what they compute for its string (a ramp that holds still gives the fixed reads'
// positions on every step). Only the delay-line reads and writes go one string at a time, at
// indices worked out on lanes, four strings to a group. Made and used inside one loop function, so
// that its state stays in registers.
template <typename Lanes, size_t kCount>
struct String::PlainLanes {
  using Ints = std::conditional_t<sizeof(Lanes) == sizeof(Float4), Int4, Int8>;
  static constexpr size_t kLanes = sizeof(Lanes) / sizeof(float);
  static constexpr size_t kGroupCount = kGroups<Lanes>;
  static_assert(kCount <= kLanes);
  static constexpr int32_t kMask = static_cast<int32_t>(StringLine::kSize - 1);

  const PlainPlan* plans;
  float* cells[kCount];
  Lanes fir_x1, fir_x2, brightness, brightness_step, gain, gain_step;
  Lanes g, r, h, s1, s2;
  Lanes out_newest, out_previous, aux_newest, aux_previous;
  Ints write = {};
  // Every sample's read positions, worked out ahead.
  Lanes delays[kMaxSideBySideChunk];
  Lanes combs[kMaxSideBySideChunk];
  bool reads_ahead = true;  // no read of the chunk reaches a cell written in it

  [[gnu::always_inline]] PlainLanes(const PlainPlan* chunk_plans, size_t n) : plans(chunk_plans) {
    auto gather = [&](auto field, Lanes& v) __attribute__((always_inline)) {
      v = Lanes{};
      for (size_t l = 0; l < kCount; ++l) v[l] = field(plans[l], *plans[l].string);
    };
    for (size_t l = 0; l < kCount; ++l) {
      cells[l] = plans[l].string->string_.cells();
      write[l] = static_cast<int32_t>(plans[l].string->string_.write_index());
    }
    // The ramps of ChunkRamps from the strings' stored values to the chunk's targets, on lanes.
    Lanes delay, delay_end, position, position_end, compensation, compensation_end;
    gather([](const PlainPlan&, String& s) { return s.delay_; }, delay);
    gather([](const PlainPlan& plan, String&) { return plan.targets.delay; }, delay_end);
    gather([](const PlainPlan&, String& s) { return s.clamped_position_; }, position);
    gather([](const PlainPlan& plan, String&) { return plan.targets.clamped_position; }, position_end);
    gather([](const PlainPlan&, String& s) { return s.previous_damping_compensation_; }, compensation);
    gather([](const PlainPlan& plan, String&) { return plan.targets.compensation; }, compensation_end);
    const float steps = static_cast<float>(static_cast<int>(n));
    const Lanes delay_step = (delay_end - delay) / steps;
    const Lanes position_step = (position_end - position) / steps;
    const Lanes compensation_step = (compensation_end - compensation) / steps;
    gather([](const PlainPlan&, String& s) { return s.fir_damping_filter_.x1; }, fir_x1);
    gather([](const PlainPlan&, String& s) { return s.fir_damping_filter_.x2; }, fir_x2);
    gather([](const PlainPlan&, String& s) { return s.fir_damping_filter_.brightness; }, brightness);
    gather([](const PlainPlan&, String& s) { return s.fir_damping_filter_.brightness_step; }, brightness_step);
    gather([](const PlainPlan&, String& s) { return s.fir_damping_filter_.gain; }, gain);
    gather([](const PlainPlan&, String& s) { return s.fir_damping_filter_.gain_step; }, gain_step);
    gather([](const PlainPlan&, String& s) { return s.iir_damping_filter_.g(); }, g);
    gather([](const PlainPlan&, String& s) { return s.iir_damping_filter_.r(); }, r);
    gather([](const PlainPlan&, String& s) { return s.iir_damping_filter_.h(); }, h);
    gather([](const PlainPlan&, String& s) { return s.iir_damping_filter_.s1(); }, s1);
    gather([](const PlainPlan&, String& s) { return s.iir_damping_filter_.s2(); }, s2);
    gather([](const PlainPlan&, String& s) { return s.out_samples_[0]; }, out_newest);
    gather([](const PlainPlan&, String& s) { return s.out_samples_[1]; }, out_previous);
    gather([](const PlainPlan&, String& s) { return s.aux_samples_[0]; }, aux_newest);
    gather([](const PlainPlan&, String& s) { return s.aux_samples_[1]; }, aux_previous);

    Ints nearest = Ints{} + INT32_MAX;  // the shortest whole delay
    for (size_t i = 0; i < n; ++i) {
      delay += delay_step;
      position += position_step;
      combs[i] = delay * position;
      compensation += compensation_step;
      delays[i] = delay * compensation - 1.0f;  // see ChunkLoop::ComputeLoopSample
      const Ints whole = __builtin_convertvector(delays[i], Ints);
      nearest = nearest < whole ? nearest : whole;
    }
    // A read at whole delay k reaches back to the cell written k - 1 samples before.
    for (size_t l = 0; l < kCount; ++l) reads_ahead = reads_ahead && nearest[l] > static_cast<int32_t>(n);
  }

  // Hands each string its state back, and its ramps' targets as ChunkRamps would.
  [[gnu::always_inline]] void Commit() const {
    for (size_t l = 0; l < kCount; ++l) {
      String& string = *plans[l].string;
      const ChunkTargets& targets = plans[l].targets;
      string.delay_ = targets.delay;
      string.clamped_position_ = targets.clamped_position;
      string.previous_dispersion_ = string.dispersion_;
      string.previous_damping_compensation_ = targets.compensation;
      string.string_.set_write_index(static_cast<size_t>(write[l]));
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

  // The plans' inputs as lanes, four samples at a time turned into lanes.
  [[gnu::always_inline]] void LoadInputs(Lanes* inputs, size_t n) const {
    const float* rows[kGroupCount * 4] = {};
    for (size_t l = 0; l < kCount; ++l) rows[l] = plans[l].in;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      Float4 columns[kGroupCount][4];
      LoadColumns<(kCount < 4 ? kCount : 4)>(rows, i, columns[0]);
      if constexpr (kGroupCount == 2) LoadColumns<kCount - 4>(rows + 4, i, columns[1]);
      for (size_t k = 0; k < 4; ++k) {
        Float4 groups[kGroupCount];
        for (size_t q = 0; q < kGroupCount; ++q) groups[q] = columns[q][k];
        JoinGroups(groups, inputs[i + k]);
      }
    }
    for (; i < n; ++i) {
      inputs[i] = Lanes{};
      for (size_t l = 0; l < kCount; ++l) inputs[i][l] = rows[l][i];
    }
  }

  // The loop signal at sample i, read with the write index `write_now` (StringLine::Hermite's
  // arithmetic, from the four cells around each delay: delays whole - 1 .. whole + 2).
  [[gnu::always_inline]] void Read(size_t i, const Ints& write_now, Lanes& read) const {
    const Lanes& d = delays[i];
    const Ints whole = __builtin_convertvector(d, Ints);
    const Lanes t = d - __builtin_convertvector(whole, Lanes);
    Float4 cells_around[kGroupCount][4];
    const Ints first = (write_now + whole - 1) & kMask;
    for (size_t l = 0; l < kGroupCount * 4; ++l) {
      Float4& x = cells_around[l / 4][l % 4];
      x = Broadcast(0.0f);
      if (l >= kCount) continue;
      const int32_t f = first[l];
      if (f <= kMask - 3) [[likely]] {
        std::memcpy(&x, cells[l] + f, sizeof(Float4));
      } else {
        const float* line = cells[l];
        x = Float4{line[f], line[(f + 1) & kMask], line[(f + 2) & kMask], line[(f + 3) & kMask]};
      }
    }
    Lanes x[4];
    for (size_t q = 0; q < kGroupCount; ++q) {
      Float4* group = cells_around[q];
      Transpose(group[0], group[1], group[2], group[3]);
    }
    for (size_t k = 0; k < 4; ++k) {
      Float4 groups[kGroupCount];
      for (size_t q = 0; q < kGroupCount; ++q) groups[q] = cells_around[q][k];
      JoinGroups(groups, x[k]);
    }
    const Lanes c = (x[2] - x[0]) * 0.5f;
    const Lanes v = x[1] - x[2];
    const Lanes w2 = c + v;
    const Lanes a = w2 + v + (x[3] - x[1]) * 0.5f;
    const Lanes b = w2 + a;
    read = ((a * t - b) * t + c) * t + x[1];
  }
  // The read at sample i of a chunk whose reads run ahead of its writes.
  [[gnu::always_inline]] void ReadAhead(size_t i, Lanes& read) const {
    Read(i, (write - static_cast<int32_t>(i)) & kMask, read);
  }

  // The rest of sample i from the read plus the input: the loss filter, the low-pass, the write,
  // and the pick-up read between two neighbouring cells. Sets what Process adds into out and aux.
  [[gnu::always_inline]] void Close(size_t i, const Lanes& s, Lanes& out, Lanes& aux) {
    Lanes filtered;
    LossFilter::Step(s, fir_x1, fir_x2, brightness, brightness_step, gain, gain_step, filtered);
    Lanes bp, lp;
    StateVariableFilter::Step(filtered, g, r, h, s1, s2, bp, lp);
    for (size_t l = 0; l < kCount; ++l) cells[l][write[l]] = lp[l];
    write = (write - 1) & kMask;
    out_previous = out_newest;
    out_newest = lp;
    aux_previous = aux_newest;
    const Ints comb_whole = __builtin_convertvector(combs[i], Ints);
    const Lanes comb_t = combs[i] - __builtin_convertvector(comb_whole, Lanes);
    const Ints comb_first = (write + comb_whole) & kMask;
    Float2 pairs[kGroupCount * 4];
    for (size_t l = 0; l < kGroupCount * 4; ++l) {
      pairs[l] = Float2{0.0f, 0.0f};
      if (l >= kCount) continue;
      const int32_t f = comb_first[l];
      if (f != kMask) [[likely]] {
        std::memcpy(&pairs[l], cells[l] + f, sizeof(Float2));
      } else {
        pairs[l] = Float2{cells[l][f], cells[l][0]};
      }
    }
    Float4 a_groups[kGroupCount], b_groups[kGroupCount];
    for (size_t q = 0; q < kGroupCount; ++q) {
      const Float2* p = pairs + 4 * q;
      const Float4 pairs01 = __builtin_shufflevector(p[0], p[1], 0, 1, 2, 3);
      const Float4 pairs23 = __builtin_shufflevector(p[2], p[3], 0, 1, 2, 3);
      a_groups[q] = Shuffle<0, 2, 4, 6>(pairs01, pairs23);
      b_groups[q] = Shuffle<1, 3, 5, 7>(pairs01, pairs23);
    }
    Lanes comb_a, comb_b;
    JoinGroups(a_groups, comb_a);
    JoinGroups(b_groups, comb_b);
    aux_newest = comb_a + (comb_b - comb_a) * comb_t;
    out = out_previous + (out_newest - out_previous);
    aux = aux_previous + (aux_newest - aux_previous);
  }

  // The whole chunk of these strings alone: when every read of the chunk reaches back past its
  // start, the reads run ahead in a loop of their own, and the low-pass's long recurrence runs
  // with the rest; else one loop does all.
  [[gnu::always_inline]] void Run(size_t n) {
    Lanes inputs[kMaxSideBySideChunk];
    LoadInputs(inputs, n);
    Lanes outs[kMaxSideBySideChunk];
    Lanes auxes[kMaxSideBySideChunk];
    if (reads_ahead) {
      Lanes reads[kMaxSideBySideChunk];
      for (size_t i = 0; i < n; ++i) ReadAhead(i, reads[i]);
      for (size_t i = 0; i < n; ++i) Close(i, reads[i] + inputs[i], outs[i], auxes[i]);
    } else {
      for (size_t i = 0; i < n; ++i) {
        Lanes read;
        Read(i, write, read);
        Close(i, read + inputs[i], outs[i], auxes[i]);
      }
    }
    AddOutputs(outs, auxes, n);
  }

  // Adds what Close returned for samples 0..n-1 into the plans' outputs, four samples at a time
  // turned back into rows; plan after plan.
  [[gnu::always_inline]] void AddOutputs(const Lanes* outs, const Lanes* auxes, size_t n) const {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      Float4 out[kGroupCount][4], aux[kGroupCount][4];
      for (size_t k = 0; k < 4; ++k) {
        Float4 groups[kGroupCount];
        SplitGroups(outs[i + k], groups);
        for (size_t q = 0; q < kGroupCount; ++q) out[q][k] = groups[q];
        SplitGroups(auxes[i + k], groups);
        for (size_t q = 0; q < kGroupCount; ++q) aux[q][k] = groups[q];
      }
      for (size_t q = 0; q < kGroupCount; ++q) {
        Transpose(out[q][0], out[q][1], out[q][2], out[q][3]);
        Transpose(aux[q][0], aux[q][1], aux[q][2], aux[q][3]);
      }
      for (size_t l = 0; l < kCount; ++l) {
        Float4 sum;
        std::memcpy(&sum, plans[l].out + i, sizeof(Float4));
        sum += out[l / 4][l % 4];
        std::memcpy(plans[l].out + i, &sum, sizeof(Float4));
        std::memcpy(&sum, plans[l].aux + i, sizeof(Float4));
        sum += aux[l / 4][l % 4];
        std::memcpy(plans[l].aux + i, &sum, sizeof(Float4));
      }
    }
    for (size_t l = 0; l < kCount; ++l) {
      for (size_t k = i; k < n; ++k) {
        plans[l].out[k] += outs[k][l];
        plans[l].aux[k] += auxes[k][l];
      }
    }
  }
};

namespace {

// Stands for a second vector of strings where there is none.
struct NoLanes {
  static constexpr bool reads_ahead = true;
  NoLanes(const void*, size_t) {}
  void Run(size_t) {}
  void Commit() const {}
};

}  // namespace

// Up to eight strings, kCount on the lanes of one vector and kMore on another. When every read of
// the chunk runs ahead of its writes, the two vectors' samples run in one loop, where their
// low-passes' recurrences overlap; else one vector after the other. (Built for AVX2 as well, the
// loop ran only about 6 % faster: its time goes to the serial chains, not to register copies. At
// AVX2, five to eight strings run on one vector of eight instead, RunPlainLanesWide.)
template <size_t kCount, size_t kMore>
void String::RunPlainLanes(const PlainPlan* plans, size_t n) {
  PlainLanes<Float4, kCount> a(plans, n);
  std::conditional_t<kMore == 0, NoLanes, PlainLanes<Float4, kMore>> b(plans + kCount, n);
  if constexpr (kMore > 0) {
    if (a.reads_ahead && b.reads_ahead) {
      Float4 a_inputs[kMaxSideBySideChunk], b_inputs[kMaxSideBySideChunk];
      a.LoadInputs(a_inputs, n);
      b.LoadInputs(b_inputs, n);
      Float4 a_reads[kMaxSideBySideChunk], b_reads[kMaxSideBySideChunk];
      for (size_t i = 0; i < n; ++i) {
        a.ReadAhead(i, a_reads[i]);
        a_reads[i] += a_inputs[i];
        b.ReadAhead(i, b_reads[i]);
        b_reads[i] += b_inputs[i];
      }
      Float4 a_outs[kMaxSideBySideChunk], a_auxes[kMaxSideBySideChunk];
      Float4 b_outs[kMaxSideBySideChunk], b_auxes[kMaxSideBySideChunk];
      for (size_t i = 0; i < n; ++i) {
        a.Close(i, a_reads[i], a_outs[i], a_auxes[i]);
        b.Close(i, b_reads[i], b_outs[i], b_auxes[i]);
      }
      a.AddOutputs(a_outs, a_auxes, n);
      b.AddOutputs(b_outs, b_auxes, n);
      a.Commit();
      b.Commit();
      return;
    }
  }
  a.Run(n);
  b.Run(n);
  a.Commit();
  b.Commit();
}

template <size_t kCount>
[[gnu::target("avx2")]] void String::RunPlainLanesWide(const PlainPlan* plans, size_t n) {
  PlainLanes<Float8, kCount> strings(plans, n);
  strings.Run(n);
  strings.Commit();
}

void String::RunPlain(const PlainPlan* plans, size_t count, size_t n) {
  if (count > 4 && BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2) {
    // Five to eight strings fill most of one vector of eight.
    for (; count > 8; plans += 8, count -= 8) RunPlainLanesWide<8>(plans, n);
    switch (count) {
      case 5:
        RunPlainLanesWide<5>(plans, n);
        return;
      case 6:
        RunPlainLanesWide<6>(plans, n);
        return;
      case 7:
        RunPlainLanesWide<7>(plans, n);
        return;
      case 8:
        RunPlainLanesWide<8>(plans, n);
        return;
      default:
        break;  // one to four strings left: the baseline's lanes
    }
  }
  for (; count >= 8; plans += 4, count -= 4) RunPlainLanes<4, 0>(plans, n);
  switch (count) {
    case 0:
      break;
    case 1:
      // Alone it runs as fast through its own loop (its chunk's settings stand).
      plans[0].string->Process(plans[0].in, plans[0].out, plans[0].aux, n);
      break;
    case 2:
      RunPlainLanes<2, 0>(plans, n);
      break;
    case 3:
      RunPlainLanes<3, 0>(plans, n);
      break;
    case 4:
      RunPlainLanes<4, 0>(plans, n);
      break;
    case 5:
      RunPlainLanes<4, 1>(plans, n);
      break;
    case 6:
      RunPlainLanes<4, 2>(plans, n);
      break;
    default:
      RunPlainLanes<4, 3>(plans, n);
      break;
  }
}

}  // namespace reso
