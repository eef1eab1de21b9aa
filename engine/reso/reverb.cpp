#include "engine/reso/reverb.h"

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
  uint16_t* const m = memory_;
  const float kap = diffusion_;
  const float klp = lp_;
  const float krt = time_;
  const float amount = amount_;
  const float gain = input_gain_;
  const float left_depth = kRightDelayReadDepth * modulation_scale_;
  const float right_depth = kLeftDelayReadDepth * modulation_scale_;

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

}  // namespace reso
