#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace reso {

// Circular delay line of N cells (a power of two). The write index runs backwards, so a read at
// delay d is cells[w + d] and the newest sample sits at delay 1 after a write. All indices wrap.
template <typename T, size_t N>
class FixedDelayLine {
  static_assert(N > 0 && (N & (N - 1)) == 0, "size must be a power of two");

 public:
  static constexpr size_t kSize = N;

  // The cubic through the four cells around delay i (cells i - 1 .. i + 2), as coefficients:
  // At(t) is the Hermite read at delay i + t.
  struct Hermite {
    T a, b, c, x0;
    T At(float t) const { return ((a * t - b) * t + c) * t + x0; }
  };

  // A real delay d split into whole samples i and the fraction t = d - i between cells i and
  // i + 1. Loops that know their delays ahead split them there, off the path of the signal.
  struct Tap {
    Tap() = default;
    explicit Tap(float d) : i(static_cast<int64_t>(d)), t(d - static_cast<float>(i)) {}
    int64_t i;
    float t;
  };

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
  T ReadLinear(float d) const { return ReadLinearAt(cells_, write_index_, Tap(d)); }

  // Cubic Hermite interpolation at a real delay d = i + t.
  T ReadHermite(float d) const { return ReadHermiteAt(cells_, write_index_, Tap(d)); }

  // Schroeder allpass around an integer delay d with gain g.
  T Allpass(T x, size_t d, T g) {
    const T r = Read(d);
    const T v = x + g * r;
    Write(v);
    return r - g * v;
  }

  // The line's cells with a copy of its write index, for sample loops: the copy stays in a
  // register, and the loop's other state (kept in locals) cannot be aliased by the stores into the
  // cells. Reads and writes are exactly those of the line; Commit() hands the index back. The line
  // itself must not be used while a cursor is live.
  class Cursor {
   public:
    void Write(T x) {
      cells_[write_index_] = x;
      write_index_ = (write_index_ - 1) & kMask;
    }
    T Read(size_t d) const { return cells_[(write_index_ + d) & kMask]; }
    T ReadLinear(Tap tap) const { return ReadLinearAt(cells_, write_index_, tap); }
    T ReadHermite(float d) const { return ReadHermiteAt(cells_, write_index_, Tap(d)); }
    T ReadHermite(Tap tap) const { return ReadHermiteAt(cells_, write_index_, tap); }
    // The cubic around whole delay i, to be evaluated at a fraction known later.
    Hermite HermiteAround(int64_t i) const { return HermiteAt(cells_, write_index_, i); }
    // The four cells HermiteAround(i) reads (delays i - 1 .. i + 2), into four in that order.
    void CellsAround(int64_t i, T* four) const {
      const size_t first = (write_index_ + i - 1) & kMask;
      if (first <= N - 4) [[likely]] {
        std::memcpy(four, cells_ + first, 4 * sizeof(T));
      } else {
        for (size_t k = 0; k < 4; ++k) four[k] = cells_[(first + k) & kMask];
      }
    }
    T Allpass(T x, size_t d, T g) {
      const T r = Read(d);
      const T v = x + g * r;
      Write(v);
      return r - g * v;
    }

   private:
    friend class FixedDelayLine;
    Cursor(T* cells, size_t write_index) : cells_(cells), write_index_(write_index) {}
    T* cells_;
    size_t write_index_;
  };

  Cursor cursor() { return Cursor(cells_, write_index_); }

  // The cells and the write index, for loops that run several lines side by side on vector lanes.
  T* cells() { return cells_; }
  size_t write_index() const { return write_index_; }
  void set_write_index(size_t write_index) { write_index_ = write_index & kMask; }
  void Commit(const Cursor& cursor) { write_index_ = cursor.write_index_; }

 private:
  static constexpr size_t kMask = N - 1;

  static T ReadLinearAt(const T* cells, size_t w, Tap tap) {
    const T a = cells[(w + tap.i) & kMask];
    const T b = cells[(w + tap.i + 1) & kMask];
    return a + (b - a) * tap.t;
  }

  static Hermite HermiteAt(const T* cells, size_t w, int64_t i) {
    const size_t base = w + i;
    const T xm1 = cells[(base - 1) & kMask];
    const T x0 = cells[base & kMask];
    const T x1 = cells[(base + 1) & kMask];
    const T x2 = cells[(base + 2) & kMask];
    const T c = (x1 - xm1) * 0.5f;
    const T v = x0 - x1;
    const T w2 = c + v;
    const T a = w2 + v + (x2 - x0) * 0.5f;
    const T b = w2 + a;
    return {a, b, c, x0};
  }

  static T ReadHermiteAt(const T* cells, size_t w, Tap tap) { return HermiteAt(cells, w, tap.i).At(tap.t); }

  size_t write_index_ = 0;
  size_t delay_ = 1;
  T cells_[N] = {};
};

}  // namespace reso
