#include "engine/reso/reverb.h"

#include <algorithm>
#include <cstring>

#include "engine/base/vector_width.h"
#include "engine/reso/float_lanes.h"
#include "engine/reso/sample16.h"

namespace reso {

namespace {

using Memory = Sample16Ring<Reverb::kMemorySize>;

// One line of the memory map: its first word and its length in samples. Each line occupies
// length + 1 words; the next one starts right after.
struct Line {
  int32_t start;
  int32_t length;
  constexpr int32_t tail() const { return length - 1; }
};

constexpr Line kAllpass1{0, 150};
constexpr Line kAllpass2{151, 214};
constexpr Line kAllpass3{366, 319};
constexpr Line kAllpass4{686, 527};
constexpr Line kLeftAllpassA{1214, 2182};
constexpr Line kLeftAllpassB{3397, 2690};
constexpr Line kLeftDelay{6088, 4501};
constexpr Line kRightAllpassA{10590, 2525};
constexpr Line kRightAllpassB{13116, 2197};
constexpr Line kRightDelay{15314, 6312};

constexpr bool Follows(const Line& next, const Line& previous) {
  return next.start == previous.start + previous.length + 1;
}
static_assert(Follows(kAllpass2, kAllpass1) && Follows(kAllpass3, kAllpass2) && Follows(kAllpass4, kAllpass3) &&
              Follows(kLeftAllpassA, kAllpass4) && Follows(kLeftAllpassB, kLeftAllpassA) &&
              Follows(kLeftDelay, kLeftAllpassB) && Follows(kRightAllpassA, kLeftDelay) &&
              Follows(kRightAllpassB, kRightAllpassA) && Follows(kRightDelay, kRightAllpassB));
static_assert(kRightDelay.start + kRightDelay.length < Reverb::kMemorySize);

constexpr Line kDiffusers[4] = {kAllpass1, kAllpass2, kAllpass3, kAllpass4};

// Centre offsets of the modulated tank reads and their depths (samples at modulation scale 1).
// The deepest read, centre + depth + 1 for the interpolation, lands on the line's last word.
constexpr float kRightDelayReadCentre = 6261.0f;
constexpr float kRightDelayReadDepth = 50.0f;
constexpr float kLeftDelayReadCentre = 4460.0f;
constexpr float kLeftDelayReadDepth = 40.0f;
static_assert(6261 + 50 + 1 <= kRightDelay.length && 4460 + 40 + 1 <= kLeftDelay.length);

// The modulation oscillators step once every 32 samples: 0.5 Hz and 0.3 Hz at 48 kHz.
constexpr int32_t kLfoStepMask = 31;
constexpr float kLfoStepsPerSample = 32.0f;
constexpr float kLfo1Frequency = kLfoStepsPerSample * 0.5f / 48000.0f;
constexpr float kLfo2Frequency = kLfoStepsPerSample * 0.3f / 48000.0f;

constexpr float kDefaultDiffusion = 0.625f;
constexpr float kDefaultLp = 0.7f;

// Blocks of the stage-by-stage loop: at least this many samples (fewer go sample by sample) and
// at most kMaxBlock, far below the shortest read distance of any stage (see ProcessBlock).
constexpr size_t kMinBlock = 4;
constexpr size_t kMaxBlock = 32;
static_assert(kMaxBlock < kAllpass1.tail() && kMaxBlock % 4 == 0);

inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// The helpers below are the arithmetic of both builds of the block stages, on vectors V of four or
// eight floats (see engine/base/vector_width.h): always inlined, and vectors taken by reference,
// so that an eight-float vector never crosses a call.
using Float8 = float __attribute__((vector_size(32)));
template <typename V>
struct WordLanes;
template <>
struct WordLanes<Float4> {
  using Ints = Int4;
  using Words = int16_t __attribute__((vector_size(8)));
};
template <>
struct WordLanes<Float8> {
  using Ints = int32_t __attribute__((vector_size(32)));
  using Words = int16_t __attribute__((vector_size(16)));
};

// v = the samples of words[0 .. lanes), by the storage rule.
template <typename V>
[[gnu::always_inline]] inline void LoadWordLanes(const uint16_t* words, V& v) {
  typename WordLanes<V>::Words w;
  std::memcpy(&w, words, sizeof w);
  v = __builtin_convertvector(__builtin_convertvector(w, typename WordLanes<V>::Ints), V) * (1.0f / 32768.0f);
}

// The lanes of v stored as words by the storage rule (see FloatToSample16: NaN and values below the
// range give -32768).
template <typename V>
[[gnu::always_inline]] inline void StoreWordLanes(uint16_t* words, const V& v) {
  using Ints = typename WordLanes<V>::Ints;
  using Words = typename WordLanes<V>::Words;
  const V low = V{} - 32768.0f;
  const V high = V{} + 32767.0f;
  V scaled = v * 32768.0f;
  scaled = scaled > low ? scaled : low;
  scaled = scaled > high ? high : scaled;
  const Words w = __builtin_convertvector(__builtin_convertvector(scaled, Ints), Words);
  std::memcpy(words, &w, sizeof w);
}

// One allpass step on lanes: r is the stage's tail, signal its input and then its output r - g v,
// and v = in + g r what the stage stores.
template <typename V>
[[gnu::always_inline]] inline void AllpassStep(const V& r, const V& g, V& signal, V& v) {
  v = signal + g * r;
  signal = r - g * v;
}

// dst[j] = word at position + j for j < n, read by the storage rule; dst is padded with zeros to
// a multiple of 4. Runs of four words that do not wrap are converted together, exactly as one by
// one.
inline void LoadWords(const uint16_t* m, int32_t position, size_t n, float* dst) {
  const uint32_t base = Memory::Wrap(position);
  size_t j = 0;
  if (base + n <= Reverb::kMemorySize) {
    for (; j + 4 <= n; j += 4) {
      Float4 v;
      LoadWordLanes(m + base + j, v);
      Store4(dst + j, v);
    }
  }
  for (; j < n; ++j) dst[j] = Memory::Read(m, position + static_cast<int32_t>(j));
  for (; j % 4 != 0; ++j) dst[j] = 0.0f;
}

// Word at position + j = src[j] for j < n, stored by the storage rule.
inline void StoreWords(uint16_t* m, int32_t position, const float* src, size_t n) {
  const uint32_t base = Memory::Wrap(position);
  size_t j = 0;
  if (base + n <= Reverb::kMemorySize) {
    for (; j + 4 <= n; j += 4) StoreWordLanes(m + base + j, Load4(src + j));
  }
  for (; j < n; ++j) Memory::Write(m, position + static_cast<int32_t>(j), src[j]);
}

// n samples (a multiple of 8) stored as words from `write` on, where they do not wrap.
[[gnu::target("avx2")]] void StoreRunWide(uint16_t* m, uint32_t write, const float* signal, size_t n) {
  for (size_t j = 0; j < n; j += 8) {
    Float8 v;
    std::memcpy(&v, signal + j, sizeof v);
    StoreWordLanes(m + write + j, v);
  }
}

// One allpass stage on n samples (a multiple of 8), eight at a time, where neither the tail's
// words from `read` nor the input's words from `write` wrap. The reads run ahead of the stage's
// writes by the tail, longer than any block, so they never meet.
[[gnu::target("avx2")]] void AllpassRunWide(uint16_t* m, uint32_t read, uint32_t write, float g, float* signal,
                                            size_t n) {
  const Float8 gv = {g, g, g, g, g, g, g, g};
  for (size_t j = 0; j < n; j += 8) {
    Float8 r, x, v;
    LoadWordLanes(m + read + j, r);
    std::memcpy(&x, signal + j, sizeof x);
    AllpassStep(r, gv, x, v);
    StoreWordLanes(m + write + j, v);
    std::memcpy(signal + j, &x, sizeof x);
  }
}

}  // namespace

void Reverb::Init(uint16_t* memory) {
  memory_ = memory;
  if (memory_ != nullptr) {
    Memory::Clear(memory_);
    write_index_ = 0;
  }
  lfo_1_.Init(kLfo1Frequency);
  lfo_2_.Init(kLfo2Frequency);
  diffusion_ = kDefaultDiffusion;
  lp_ = kDefaultLp;
  lp_state_1_ = 0.0f;
  lp_state_2_ = 0.0f;
  modulation_scale_ = 1.0f;
}

void Reverb::ClearMemory() {
  if (memory_ == nullptr) return;
  Memory::Clear(memory_);
  write_index_ = 0;
}

void Reverb::Clear() {
  ClearMemory();
  lp_state_1_ = 0.0f;
  lp_state_2_ = 0.0f;
}

void Reverb::Process(float* left, float* right, size_t n) {
  if (memory_ == nullptr) return;
  while (n >= kMinBlock) {
    const size_t count = std::min(n, kMaxBlock);
    ProcessBlock(left, right, count);
    left += count;
    right += count;
    n -= count;
  }
  if (n > 0) ProcessSamples(left, right, n);
}

// The settings as the sample loops use them: diffusion, low-pass, time, amount, input gain and
// the depths of the two modulated tank reads in samples.
struct Reverb::Settings {
  float kap, klp, krt, amount, gain, left_depth, right_depth;
};

Reverb::Settings Reverb::CurrentSettings() const {
  return {diffusion_,
          lp_,
          time_,
          amount_,
          input_gain_,
          kRightDelayReadDepth * modulation_scale_,
          kLeftDelayReadDepth * modulation_scale_};
}

void Reverb::ProcessSamples(float* left, float* right, size_t n) {
  uint16_t* const m = memory_;
  const auto [kap, klp, krt, amount, gain, left_depth, right_depth] = CurrentSettings();

  int32_t p = write_index_;
  float lp_1 = lp_state_1_;
  float lp_2 = lp_state_2_;

  // Reads of a line are relative to the write position of this sample.
  auto read_tail = [&](const Line& line) { return Memory::Read(m, p + line.start + line.tail()); };
  auto write = [&](const Line& line, float v) { Memory::Write(m, p + line.start, v); };

  for (size_t i = 0; i < n; ++i) {
    p = p == 0 ? kMemorySize - 1 : p - 1;
    if ((p & kLfoStepMask) == 0) {
      lfo_1_.Next();
      lfo_2_.Next();
    }
    const float m1 = lfo_1_.last();
    const float m2 = lfo_2_.last();

    // Input diffusion.
    float x = (left[i] + right[i]) * gain;
    for (const Line& line : kDiffusers) {
      const float r = read_tail(line);
      const float v = x + kap * r;
      write(line, v);
      x = r - kap * v;
    }
    const float ap = x;

    // Left branch, fed by the right delay as it stood before this sample.
    float a = ap + krt * Memory::ReadLinear(m, p + kRightDelay.start, kRightDelayReadCentre + left_depth * m2);
    lp_1 += klp * (a - lp_1);
    a = lp_1;
    {
      const float r = read_tail(kLeftAllpassA);
      const float v = a - kap * r;
      write(kLeftAllpassA, v);
      a = r + kap * v;
    }
    {
      const float r = read_tail(kLeftAllpassB);
      const float v = a + kap * r;
      write(kLeftAllpassB, v);
      a = r - kap * v;
    }
    write(kLeftDelay, a);
    left[i] += (2.0f * a - left[i]) * amount;

    // Right branch, fed by the left delay.
    float b = ap + krt * Memory::ReadLinear(m, p + kLeftDelay.start, kLeftDelayReadCentre + right_depth * m1);
    lp_2 += klp * (b - lp_2);
    b = lp_2;
    {
      const float r = read_tail(kRightAllpassA);
      const float v = b + kap * r;
      write(kRightAllpassA, v);
      b = r - kap * v;
    }
    {
      const float r = read_tail(kRightAllpassB);
      const float v = b - kap * r;
      write(kRightAllpassB, v);
      b = r + kap * v;
    }
    write(kRightDelay, b);
    right[i] += (2.0f * b - right[i]) * amount;
  }

  write_index_ = p;
  lp_state_1_ = lp_1;
  lp_state_2_ = lp_2;
}

// The same sums as ProcessSamples, stage by stage over a block of samples. Every read of a stage
// reaches further back than the block is long (the shortest, a diffuser's tail, 149 samples;
// the modulated tank reads at least 4420), so within a block no stage reads what another writes,
// and each stage can run over all samples at once. The exceptions are kept in order: the tank
// reads are made before any write of the block (the left delay's read may reach its spare word,
// which the right branch's first allpass overwrites one sample later), and the two low-passes
// run sample by sample.
//
// Block arrays are indexed backwards, j = n - 1 - i for sample i, so that the memory words of a
// line for the whole block lie in rising order from position q + start, q = write index - n.
void Reverb::ProcessBlock(float* left, float* right, size_t n) {
  uint16_t* const m = memory_;
  const auto [kap, klp, krt, amount, gain, left_depth, right_depth] = CurrentSettings();
  const size_t lanes = (n + 3) & ~size_t{3};
  // Runs of whole eight-sample vectors that do not wrap take the AVX2 build of the stages.
  const bool wide = BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2;

  // Lanes past n are padded with zeros and never stored.
  alignas(16) float x[kMaxBlock];
  alignas(16) float tank_left[kMaxBlock + 4];   // right delay as the left branch reads it
  alignas(16) float tank_right[kMaxBlock + 4];  // left delay as the right branch reads it
  alignas(16) float r[kMaxBlock];
  alignas(16) float v[kMaxBlock];
  alignas(16) float a[kMaxBlock];  // left branch
  alignas(16) float b[kMaxBlock];  // right branch
  for (size_t j = n; j < lanes; ++j) x[j] = tank_left[j] = tank_right[j] = 0.0f;

  // Write position of the block's last sample: sample i writes at q + n - 1 - i.
  const int32_t q = static_cast<int32_t>(Memory::Wrap(write_index_ - static_cast<int32_t>(n)));
  for (size_t i = 0; i < n; ++i) x[n - 1 - i] = (left[i] + right[i]) * gain;

  // The modulation oscillators step at the sample whose write position is a multiple of 32, at
  // most once in a block; the tank reads hold still on either side of it, so each side reads two
  // runs of words and interpolates them at one fraction.
  const size_t step = static_cast<size_t>(Memory::Wrap(write_index_ - 1) & kLfoStepMask);  // sample
  // Reads of both tank delays for block indices first .. first + count - 1 at the oscillators'
  // values m1 and m2. (Four-lane stores may run past the run into higher indices: the lower run
  // is read first.)
  auto tank_reads = [&](size_t first, size_t count, float m1, float m2) __attribute__((always_inline)) {
    if (count == 0) return;
    auto read = [&](const Line& line, float offset, float* dst) {
      const int32_t whole = static_cast<int32_t>(offset);
      const Float4 t = Broadcast(offset - static_cast<float>(whole));
      const int32_t position = q + line.start + whole + static_cast<int32_t>(first);
      LoadWords(m, position, count, r);
      LoadWords(m, position + 1, count, v);
      for (size_t j = 0; j < count; j += 4) {
        const Float4 a = Load4(r + j);
        Store4(dst + first + j, a + (Load4(v + j) - a) * t);
      }
    };
    read(kRightDelay, kRightDelayReadCentre + left_depth * m2, tank_left);
    read(kLeftDelay, kLeftDelayReadCentre + right_depth * m1, tank_right);
  };
  if (step < n) {
    const float m1 = lfo_1_.last(), m2 = lfo_2_.last();
    lfo_1_.Next();
    lfo_2_.Next();
    tank_reads(0, n - step, lfo_1_.last(), lfo_2_.last());  // samples step .. n - 1
    tank_reads(n - step, step, m1, m2);                     // samples 0 .. step - 1
  } else {
    tank_reads(0, n, lfo_1_.last(), lfo_2_.last());
  }

  // One allpass stage over the block: r = tail; v = in + g r; write v; out = r - g v. (The tank's
  // allpasses with the opposite sign use -g.)
  auto allpass = [&](const Line& line, float g, float* signal) {
    const uint32_t read = Memory::Wrap(q + line.start + line.tail());
    const uint32_t write = Memory::Wrap(q + line.start);
    if (wide && n % 8 == 0 && read + n <= kMemorySize && write + n <= kMemorySize) {
      AllpassRunWide(m, read, write, g, signal, n);
      return;
    }
    LoadWords(m, q + line.start + line.tail(), n, r);
    const Float4 gv = Broadcast(g);
    for (size_t j = 0; j < lanes; j += 4) {
      Float4 x = Load4(signal + j), vj;
      AllpassStep(Load4(r + j), gv, x, vj);
      Store4(v + j, vj);
      Store4(signal + j, x);
    }
    StoreWords(m, q + line.start, v, n);
  };

  for (const Line& line : kDiffusers) allpass(line, kap, x);

  // The tank: each branch takes the other branch's delay scaled by the decay and low-passes it.
  // The two low-passes are the only recurrences; they run side by side, sample by sample.
  const Float4 krtv = Broadcast(krt);
  for (size_t j = 0; j < lanes; j += 4) {
    const Float4 ap = Load4(x + j);
    Store4(a + j, ap + krtv * Load4(tank_left + j));
    Store4(b + j, ap + krtv * Load4(tank_right + j));
  }
  float lp_1 = lp_state_1_;
  float lp_2 = lp_state_2_;
  for (size_t j = n; j-- > 0;) {
    lp_1 += klp * (a[j] - lp_1);
    a[j] = lp_1;
    lp_2 += klp * (b[j] - lp_2);
    b[j] = lp_2;
  }
  lp_state_1_ = lp_1;
  lp_state_2_ = lp_2;

  // Then two allpasses and the branch's own delay; the output crossfades to twice the branch
  // signal.
  auto branch = [&](float* signal, const Line& allpass_a, float gain_a, const Line& allpass_b, float gain_b,
                    const Line& delay, float* out) {
    allpass(allpass_a, gain_a, signal);
    allpass(allpass_b, gain_b, signal);
    const uint32_t write = Memory::Wrap(q + delay.start);
    if (wide && n % 8 == 0 && write + n <= kMemorySize) {
      StoreRunWide(m, write, signal, n);
    } else {
      StoreWords(m, q + delay.start, signal, n);
    }
    for (size_t i = 0; i < n; ++i) out[i] += (2.0f * signal[n - 1 - i] - out[i]) * amount;
  };
  branch(a, kLeftAllpassA, -kap, kLeftAllpassB, kap, kLeftDelay, left);
  branch(b, kRightAllpassA, kap, kRightAllpassB, -kap, kRightDelay, right);

  write_index_ = q;
}

}  // namespace reso
