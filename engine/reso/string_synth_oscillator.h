#pragma once

#include <cstddef>
#include <cstdint>

namespace reso {

// One oscillator of the divide-down string machine: a square and a sawtooth from one phase, each
// band-limited by a polynomial correction (polyBLEP) spread over the sample of an edge and the one
// after it. The fundamental (oscillator 1 of a voice) feeds its square through a one-pole low-pass
// at about its own frequency, which rounds it towards a triangle; the octaves (oscillators 2 and
// 3) take the square minus that low-pass instead, a thinner, high-passed tone. Each adds
// square gain x square + saw gain x saw into a destination buffer.
//
// Frequencies (increments) are in cycles per sample and must stay below 0.25. A chunk is rendered
// as Begin, one Step per sample, End.
struct StringSynthOscillator {
  uint8_t high;     // the square is in its upper half
  float phase;      // 0..1
  float increment;  // cycles per sample
  float square;     // current square value, including the correction carried from the last sample
  float saw;        // current saw value, likewise
  float filter;     // one-pole low-pass of the square
  float square_gain;
  float saw_gain;

  void Init() {
    high = 0;
    phase = 0.0f;
    increment = 0.01f;
    square = saw = filter = 0.0f;
    square_gain = saw_gain = 0.0f;
  }

  // The running values of one oscillator over one chunk, kept in locals so that several
  // oscillators can be stepped side by side (each one is a serial chain through its phase and
  // its low-pass; interleaved, the chains overlap).
  struct Run {
    float increment, increment_step;
    float square_gain, square_gain_step;
    float saw_gain, saw_gain_step;
    float phase, square, saw, filter;
    uint8_t high;
  };

  // Starts a chunk of n samples. The increment ramps to target_increment over the chunk when
  // ramp_increment is set (else it jumps there), and both gains ramp to their targets; the last
  // sample uses the targets.
  Run Begin(float target_increment, bool ramp_increment, float target_square_gain, float target_saw_gain,
            size_t n) const {
    const float scale = 1.0f / static_cast<float>(n);
    const float start = ramp_increment ? increment : target_increment;
    return Run{start,       (target_increment - start) * scale,
               square_gain, (target_square_gain - square_gain) * scale,
               saw_gain,    (target_saw_gain - saw_gain) * scale,
               phase,       square,
               saw,         filter,
               high};
  }

  // Ends the chunk: the state carries on, the ramps land on their targets.
  void End(const Run& run, float target_increment, float target_square_gain, float target_saw_gain) {
    increment = target_increment;
    square_gain = target_square_gain;
    saw_gain = target_saw_gain;
    phase = run.phase;
    square = run.square;
    saw = run.saw;
    filter = run.filter;
    high = run.high;
  }

  // One sample: returns square gain x square + saw gain x saw.
  template <bool kFundamental>
  static float Step(Run& r) {
    r.increment += r.increment_step;
    r.square_gain += r.square_gain_step;
    r.saw_gain += r.saw_gain_step;
    const float k = r.increment;

    r.phase += k;
    float next_square = 0.0f;
    float next_saw = 0.0f;
    if (!r.high && r.phase >= 0.5f) {
      // Rising edge of the square inside this sample, t of a step ago.
      const float t = (r.phase - 0.5f) / k;
      r.high = 1;
      r.square += 0.5f * t * t;
      next_square = -0.5f * (1.0f - t) * (1.0f - t);
    }
    if (r.phase >= 1.0f) {
      // Wrap: falling edge of the square and reset of the saw.
      const float t = (r.phase - 1.0f) / k;
      r.high = 0;
      r.square -= 0.5f * t * t;
      r.saw -= 0.5f * t * t;
      const float residual = 0.5f * (1.0f - t) * (1.0f - t);
      next_square += residual;
      next_saw += residual;
      r.phase -= 1.0f;
    }
    float y;
    if constexpr (kFundamental) {
      r.filter += (4.0f * (r.square - 0.5f) - r.filter) * 2.0f * k;
      y = r.square_gain * r.filter + r.saw_gain * (2.0f * r.saw - 1.0f);
    } else {
      const float bipolar = 2.0f * r.square - 1.0f;
      r.filter += (bipolar - r.filter) * 2.0f * k;
      y = r.square_gain * 0.5f * (bipolar - r.filter) + r.saw_gain * (2.0f * r.saw - 1.0f);
    }
    r.square = (r.phase >= 0.5f ? 1.0f : 0.0f) + next_square;
    r.saw = r.phase + next_saw;
    return y;
  }
};

}  // namespace reso
