#pragma once

#include <cstddef>
#include <cstdint>

namespace reso {

// Circular delay line of N cells (a power of two). The write index runs backwards, so a read at
// delay d is cells[w + d] and the newest sample sits at delay 1 after a write. All indices wrap.
template <typename T, size_t N>
class FixedDelayLine {
  static_assert(N > 0 && (N & (N - 1)) == 0, "size must be a power of two");

 public:
  static constexpr size_t kSize = N;

  void Init() {
    for (auto& cell : cells_) cell = T(0);
    delay_ = 1;
    write_index_ = 0;
  }

  void set_delay(size_t delay) { delay_ = delay; }
  size_t delay() const { return delay_; }

  void Write(T x) {
    cells_[write_index_] = x;
    write_index_ = (write_index_ - 1) & kMask;
  }

  T Read() const { return Read(delay_); }

  T Read(size_t d) const { return cells_[(write_index_ + d) & kMask]; }

  // Linear interpolation at a real delay d = i + t.
  T ReadLinear(float d) const {
    const int64_t i = static_cast<int64_t>(d);
    const float t = d - static_cast<float>(i);
    const T a = cells_[(write_index_ + i) & kMask];
    const T b = cells_[(write_index_ + i + 1) & kMask];
    return a + (b - a) * t;
  }

  // Cubic Hermite interpolation at a real delay d = i + t.
  T ReadHermite(float d) const {
    const int64_t i = static_cast<int64_t>(d);
    const float t = d - static_cast<float>(i);
    const size_t base = write_index_ + i;
    const T xm1 = cells_[(base - 1) & kMask];
    const T x0 = cells_[base & kMask];
    const T x1 = cells_[(base + 1) & kMask];
    const T x2 = cells_[(base + 2) & kMask];
    const T c = (x1 - xm1) * 0.5f;
    const T v = x0 - x1;
    const T w = c + v;
    const T a = w + v + (x2 - x0) * 0.5f;
    const T b = w + a;
    return ((a * t - b) * t + c) * t + x0;
  }

  // Schroeder allpass around an integer delay d with gain g.
  T Allpass(T x, size_t d, T g) {
    const T r = Read(d);
    const T v = x + g * r;
    Write(v);
    return r - g * v;
  }

 private:
  static constexpr size_t kMask = N - 1;
  size_t write_index_ = 0;
  size_t delay_ = 1;
  T cells_[N] = {};
};

}  // namespace reso
