// Plain strings of several voices side by side, up to four on the lanes of one vector.

#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/reso/float_lanes.h"
#include "engine/reso/string_model.h"

namespace reso {

namespace {

// Loop lengths and pick-up points far beyond any a plain string sets (or NaN) go through Process,
// whose reads convert them to 64-bit indices; the lanes convert to 32 bits.
constexpr float kMaxLanePosition = 65536.0f;

bool InLaneRange(float x) { return x >= 0.0f && x < kMaxLanePosition; }

using Float2 = float __attribute__((vector_size(8)));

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

// Up to four plain strings' chunk on lanes (lanes from kCount on carry zeros): the steps of the
// loop of ProcessBlocks and ProcessFixedReads without dispersion, every lane computing exactly
// what they compute for its string (a ramp that holds still gives the fixed reads' positions on
// every step). Only the delay-line reads and writes go one string at a time, at indices worked out
// on lanes. Made and used inside one loop function, so that its state stays in registers.
template <size_t kCount>
struct String::PlainLanes {
  static constexpr int32_t kMask = static_cast<int32_t>(StringLine::kSize - 1);

  const PlainPlan* plans;
  float* cells[kCount];
  Float4 fir_x1, fir_x2, brightness, brightness_step, gain, gain_step;
  Float4 g, r, h, s1, s2;
  Float4 out_newest, out_previous, aux_newest, aux_previous;
  Int4 write = {};
  // Every sample's read positions, worked out ahead.
  Float4 delays[kMaxSideBySideChunk];
  Float4 combs[kMaxSideBySideChunk];
  bool reads_ahead = true;  // no read of the chunk reaches a cell written in it

  [[gnu::always_inline]] PlainLanes(std::optional<ChunkRamps>* lanes, const PlainPlan* chunk_plans, size_t n)
      : plans(chunk_plans) {
    auto gather = [&](auto field) __attribute__((always_inline)) {
      Float4 v = Broadcast(0.0f);
      for (size_t l = 0; l < kCount; ++l) v[l] = field(*lanes[l], *plans[l].string);
      return v;
    };
    for (size_t l = 0; l < kCount; ++l) {
      cells[l] = plans[l].string->string_.cells();
      write[l] = static_cast<int32_t>(plans[l].string->string_.write_index());
    }
    Float4 delay = gather([](ChunkRamps& lane, String&) { return lane.delay.value(); });
    const Float4 delay_step = gather([](ChunkRamps& lane, String&) { return lane.delay.increment(); });
    Float4 position = gather([](ChunkRamps& lane, String&) { return lane.position.value(); });
    const Float4 position_step = gather([](ChunkRamps& lane, String&) { return lane.position.increment(); });
    Float4 compensation = gather([](ChunkRamps& lane, String&) { return lane.compensation.value(); });
    const Float4 compensation_step = gather([](ChunkRamps& lane, String&) { return lane.compensation.increment(); });
    fir_x1 = gather([](ChunkRamps&, String& s) { return s.fir_damping_filter_.x1; });
    fir_x2 = gather([](ChunkRamps&, String& s) { return s.fir_damping_filter_.x2; });
    brightness = gather([](ChunkRamps&, String& s) { return s.fir_damping_filter_.brightness; });
    brightness_step = gather([](ChunkRamps&, String& s) { return s.fir_damping_filter_.brightness_step; });
    gain = gather([](ChunkRamps&, String& s) { return s.fir_damping_filter_.gain; });
    gain_step = gather([](ChunkRamps&, String& s) { return s.fir_damping_filter_.gain_step; });
    g = gather([](ChunkRamps&, String& s) { return s.iir_damping_filter_.g(); });
    r = gather([](ChunkRamps&, String& s) { return s.iir_damping_filter_.r(); });
    h = gather([](ChunkRamps&, String& s) { return s.iir_damping_filter_.h(); });
    s1 = gather([](ChunkRamps&, String& s) { return s.iir_damping_filter_.s1(); });
    s2 = gather([](ChunkRamps&, String& s) { return s.iir_damping_filter_.s2(); });
    out_newest = gather([](ChunkRamps&, String& s) { return s.out_samples_[0]; });
    out_previous = gather([](ChunkRamps&, String& s) { return s.out_samples_[1]; });
    aux_newest = gather([](ChunkRamps&, String& s) { return s.aux_samples_[0]; });
    aux_previous = gather([](ChunkRamps&, String& s) { return s.aux_samples_[1]; });

    Int4 nearest = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};  // the shortest whole delay
    for (size_t i = 0; i < n; ++i) {
      delay += delay_step;
      position += position_step;
      combs[i] = delay * position;
      compensation += compensation_step;
      delays[i] = delay * compensation - 1.0f;  // see ChunkLoop::ComputeLoopSample
      const Int4 whole = __builtin_convertvector(delays[i], Int4);
      nearest = nearest < whole ? nearest : whole;
    }
    // A read at whole delay k reaches back to the cell written k - 1 samples before.
    for (size_t l = 0; l < kCount; ++l) reads_ahead = reads_ahead && nearest[l] > static_cast<int32_t>(n);
  }

  // Hands each string its state back (the ramps hand back their targets as they go).
  [[gnu::always_inline]] void Commit() const {
    for (size_t l = 0; l < kCount; ++l) {
      String& string = *plans[l].string;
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
  [[gnu::always_inline]] void LoadInputs(Float4* inputs, size_t n) const {
    const float* rows[kCount];
    for (size_t l = 0; l < kCount; ++l) rows[l] = plans[l].in;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) LoadColumns<kCount>(rows, i, inputs + i);
    for (; i < n; ++i) {
      inputs[i] = Broadcast(0.0f);
      for (size_t l = 0; l < kCount; ++l) inputs[i][l] = rows[l][i];
    }
  }

  // The loop signal at sample i, read with the write index `write_now` (StringLine::Hermite's
  // arithmetic, from the four cells around each delay: delays whole - 1 .. whole + 2).
  [[gnu::always_inline]] Float4 Read(size_t i, Int4 write_now) const {
    const Float4 d = delays[i];
    const Int4 whole = __builtin_convertvector(d, Int4);
    const Float4 t = d - __builtin_convertvector(whole, Float4);
    Float4 x[4];
    const Int4 first = (write_now + whole - 1) & kMask;
    for (size_t l = 0; l < 4; ++l) {
      x[l] = Broadcast(0.0f);
      if (l >= kCount) continue;
      const int32_t f = first[l];
      if (f <= kMask - 3) [[likely]] {
        std::memcpy(&x[l], cells[l] + f, sizeof(Float4));
      } else {
        const float* line = cells[l];
        x[l] = Float4{line[f], line[(f + 1) & kMask], line[(f + 2) & kMask], line[(f + 3) & kMask]};
      }
    }
    Transpose(x[0], x[1], x[2], x[3]);
    const Float4 c = (x[2] - x[0]) * 0.5f;
    const Float4 v = x[1] - x[2];
    const Float4 w2 = c + v;
    const Float4 a = w2 + v + (x[3] - x[1]) * 0.5f;
    const Float4 b = w2 + a;
    return ((a * t - b) * t + c) * t + x[1];
  }
  // The read at sample i of a chunk whose reads run ahead of its writes.
  [[gnu::always_inline]] Float4 ReadAhead(size_t i) const { return Read(i, (write - static_cast<int32_t>(i)) & kMask); }

  // The rest of sample i from the read plus the input: the loss filter, the low-pass, the write,
  // and the pick-up read between two neighbouring cells. Returns what Process adds into out and
  // aux.
  [[gnu::always_inline]] void Close(size_t i, Float4 s, Float4& out, Float4& aux) {
    const Float4 filtered = LossFilter::Step(s, fir_x1, fir_x2, brightness, brightness_step, gain, gain_step);
    Float4 bp, lp;
    StateVariableFilter::Step(filtered, g, r, h, s1, s2, bp, lp);
    for (size_t l = 0; l < kCount; ++l) cells[l][write[l]] = lp[l];
    write = (write - 1) & kMask;
    out_previous = out_newest;
    out_newest = lp;
    aux_previous = aux_newest;
    const Int4 comb_whole = __builtin_convertvector(combs[i], Int4);
    const Float4 comb_t = combs[i] - __builtin_convertvector(comb_whole, Float4);
    const Int4 comb_first = (write + comb_whole) & kMask;
    Float2 pairs[4];
    for (size_t l = 0; l < 4; ++l) {
      pairs[l] = Float2{0.0f, 0.0f};
      if (l >= kCount) continue;
      const int32_t f = comb_first[l];
      if (f != kMask) [[likely]] {
        std::memcpy(&pairs[l], cells[l] + f, sizeof(Float2));
      } else {
        pairs[l] = Float2{cells[l][f], cells[l][0]};
      }
    }
    const Float4 pairs01 = __builtin_shufflevector(pairs[0], pairs[1], 0, 1, 2, 3);
    const Float4 pairs23 = __builtin_shufflevector(pairs[2], pairs[3], 0, 1, 2, 3);
    const Float4 comb_a = Shuffle<0, 2, 4, 6>(pairs01, pairs23);
    const Float4 comb_b = Shuffle<1, 3, 5, 7>(pairs01, pairs23);
    aux_newest = comb_a + (comb_b - comb_a) * comb_t;
    out = out_previous + (out_newest - out_previous);
    aux = aux_previous + (aux_newest - aux_previous);
  }

  // The whole chunk of these strings alone: when every read of the chunk reaches back past its
  // start, the reads run ahead in a loop of their own, and the low-pass's long recurrence runs
  // with the rest; else one loop does all.
  [[gnu::always_inline]] void Run(size_t n) {
    Float4 inputs[kMaxSideBySideChunk];
    LoadInputs(inputs, n);
    Float4 outs[kMaxSideBySideChunk];
    Float4 auxes[kMaxSideBySideChunk];
    if (reads_ahead) {
      Float4 reads[kMaxSideBySideChunk];
      for (size_t i = 0; i < n; ++i) reads[i] = ReadAhead(i);
      for (size_t i = 0; i < n; ++i) Close(i, reads[i] + inputs[i], outs[i], auxes[i]);
    } else {
      for (size_t i = 0; i < n; ++i) Close(i, Read(i, write) + inputs[i], outs[i], auxes[i]);
    }
    AddOutputs(outs, auxes, n);
  }

  // Adds what Close returned for samples 0..n-1 into the plans' outputs, four samples at a time
  // turned back into rows; plan after plan.
  [[gnu::always_inline]] void AddOutputs(const Float4* outs, const Float4* auxes, size_t n) const {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      Float4 out[4] = {outs[i], outs[i + 1], outs[i + 2], outs[i + 3]};
      Float4 aux[4] = {auxes[i], auxes[i + 1], auxes[i + 2], auxes[i + 3]};
      Transpose(out[0], out[1], out[2], out[3]);
      Transpose(aux[0], aux[1], aux[2], aux[3]);
      for (size_t l = 0; l < kCount; ++l) {
        Float4 sum;
        std::memcpy(&sum, plans[l].out + i, sizeof(Float4));
        sum += out[l];
        std::memcpy(plans[l].out + i, &sum, sizeof(Float4));
        std::memcpy(&sum, plans[l].aux + i, sizeof(Float4));
        sum += aux[l];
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
  NoLanes(const void*, const void*, size_t) {}
  void Run(size_t) {}
  void Commit() const {}
};

}  // namespace

// Up to eight strings, kCount on the lanes of one vector and kMore on another. When every read of
// the chunk runs ahead of its writes, the two vectors' samples run in one loop, where their
// low-passes' recurrences overlap; else one vector after the other. (Built for AVX2 as well, the
// loop ran only about 6 % faster: its time goes to the serial chains, not to register copies.)
template <size_t kCount, size_t kMore>
[[gnu::always_inline]] inline void String::RunPlainLanesLoop(std::optional<ChunkRamps>* lanes, const PlainPlan* plans,
                                                             size_t n) {
  PlainLanes<kCount> a(lanes, plans, n);
  std::conditional_t<kMore == 0, NoLanes, PlainLanes<kMore>> b(lanes + kCount, plans + kCount, n);
  if constexpr (kMore > 0) {
    if (a.reads_ahead && b.reads_ahead) {
      Float4 a_inputs[kMaxSideBySideChunk], b_inputs[kMaxSideBySideChunk];
      a.LoadInputs(a_inputs, n);
      b.LoadInputs(b_inputs, n);
      Float4 a_reads[kMaxSideBySideChunk], b_reads[kMaxSideBySideChunk];
      for (size_t i = 0; i < n; ++i) {
        a_reads[i] = a.ReadAhead(i) + a_inputs[i];
        b_reads[i] = b.ReadAhead(i) + b_inputs[i];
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

template <size_t kCount, size_t kMore>
void String::RunPlainLanes(const PlainPlan* plans, size_t n) {
  std::optional<ChunkRamps> lanes[kCount + kMore];
  for (size_t l = 0; l < kCount + kMore; ++l) {
    lanes[l].emplace(*plans[l].string, plans[l].targets, static_cast<int>(n));
  }
  RunPlainLanesLoop<kCount, kMore>(lanes, plans, n);
}

void String::RunPlain(const PlainPlan* plans, size_t count, size_t n) {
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
