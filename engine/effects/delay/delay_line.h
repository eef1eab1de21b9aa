#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <emmintrin.h>

#include "engine/base/rest_gate.h"
#include "engine/effects/delay/double_lanes.h"

namespace BK {

// A circular line of samples for the stereo delay, each stored as a float (24 significant bits);
// the arithmetic around the line stays double. Every stored sample is within 2^-24 of its value,
// relative to the sample itself, so the noise a pass through the line adds (about -150 dB) stays
// far below hearing even over many recirculations of a held loop. The buffer is sized only at
// set-up (main thread, audio stopped) and owned here; the audio thread reads and writes in place.
//
// Clear costs the same whatever the line's length: instead of zeroing the buffer it forgets what
// was written before, and reads take every element not written since as silence. Once the line
// has been written round once, every element holds sound again and reads take the plain path.
struct DelayLine {
  std::vector<float> buffer;  // size elements
  int32_t size = 0;           // number of elements
  int32_t writeIndex = 0;     // next element written, 0..size-1
  int32_t written = 0;        // elements written since the last Clear, at most size

  // Resizes to newSize elements (at least 4, the reach of the cubic read): new elements are 0,
  // surplus elements are dropped, kept ones keep their values. The write position restarts at 0.
  void Resize(int32_t newSize) {
    if (newSize < 4) newSize = 4;
    buffer.resize(static_cast<size_t>(newSize), 0.0f);
    buffer.shrink_to_fit();
    size = newSize;
    writeIndex = 0;
    written = newSize;
  }

  // Silence from now on, in constant time.
  void Clear() {
    writeIndex = 0;
    written = 0;
  }

  // Every element a read can take is exactly zero (either sign); those not written since the last
  // Clear read as silence. Reads the whole line: for occasional checks.
  bool HoldsOnlyZeros() const {
    const float* const data = buffer.data();
    const int32_t start = writeIndex - written;
    if (start >= 0) return IsZero(data + start, static_cast<size_t>(written));
    return IsZero(data, static_cast<size_t>(writeIndex)) && IsZero(data + size + start, static_cast<size_t>(-start));
  }

  // n zeros, as n calls of Write(0.0) leave the line (a zero of either sign may stand for another).
  void WriteZeros(int32_t n) {
    if (size <= 0) return;
    for (int32_t i = 0; i < n;) {
      const int32_t run = n - i < size - writeIndex ? n - i : size - writeIndex;
      std::fill_n(buffer.data() + writeIndex, run, 0.0f);
      writeIndex = writeIndex + run >= size ? 0 : writeIndex + run;
      i += run;
    }
    written = written < size - n ? written + n : size;
  }

  // Stores one sample at the write position (a non-finite value as 0) and advances it.
  void Write(double value) {
    if (size <= 0) return;
    Store(writeIndex, std::isfinite(value) ? value : 0.0);
    if (++writeIndex >= size) writeIndex = 0;
    if (written < size) ++written;
  }

  // Write of values[0..n) in turn (n at most size), as n calls of Write, the same bits.
  void WriteRun(const double* values, int32_t n) { WriteRunLanes<DoublePair>(values, n); }

  // WriteRun converting as many values at a time as V has lanes (see double_lanes.h).
  template <typename V>
  [[gnu::always_inline]] void WriteRunLanes(const double* values, int32_t n) {
    typedef float Floats __attribute__((vector_size(sizeof(V) / 2)));
    if (size <= 0 || n <= 0) return;
    for (int32_t i = 0; i < n;) {
      const int32_t run = n - i < size - writeIndex ? n - i : size - writeIndex;
      float* const to = buffer.data() + writeIndex;
      const double* const from = values + i;
      int32_t k = 0;
      // A non-finite value masked to 0, then each converted as Write converts one.
      for (; k + kLanes<V> <= run; k += kLanes<V>) {
        V v;
        LoadLanes(v, from + k);
        LaneMask<V> finite;
        FiniteLanes(v, finite);
        const Floats converted = __builtin_convertvector((V)((LaneMask<V>)v & finite), Floats);
        std::memcpy(to + k, &converted, sizeof converted);
      }
      for (; k < run; ++k) to[k] = static_cast<float>(std::isfinite(from[k]) ? from[k] : 0.0);
      i += run;
      writeIndex += run;
      if (writeIndex >= size) writeIndex = 0;
    }
    written = written < size - n ? written + n : size;
  }

  // Element i (0..size-1) as stored, ignoring any Clear since.
  double At(int32_t i) const { return static_cast<double>(buffer[static_cast<size_t>(i)]); }

  // The sample written `delay` frames before the next write, with 4-point cubic Hermite
  // (Catmull-Rom) interpolation between elements. A delay longer than the line wraps modulo the
  // line length; a non-finite delay or result gives 0.
  double ReadCubic(double delay) const {
    Taps taps;
    if (!TapsAt(delay, taps)) return 0.0;
    const double result = Interpolate(taps.ym1, taps.y0, taps.y1, taps.y2, taps.f);
    return std::isfinite(result) ? result : 0.0;
  }

  // ReadCubic of line a at delay da and of line b at delay db, the interpolation of both in one
  // pair of lanes: the same bits as two calls.
  static DoublePair ReadCubicPair(const DelayLine& a, double da, const DelayLine& b, double db) {
    Taps ta, tb;
    const bool readA = a.TapsAt(da, ta);
    const bool readB = b.TapsAt(db, tb);
    DoublePair result = Interpolate(DoublePair{ta.ym1, tb.ym1}, DoublePair{ta.y0, tb.y0}, DoublePair{ta.y1, tb.y1},
                                    DoublePair{ta.y2, tb.y2}, DoublePair{ta.f, tb.f});
    if (!readA || !std::isfinite(result[0])) result[0] = 0.0;
    if (!readB || !std::isfinite(result[1])) result[1] = 0.0;
    return result;
  }

  // ReadCubicPair as it will read after `ahead` (0..size-1) more writes to each line, for reads
  // that reach none of the elements those writes replace: the same bits, read before the writes.
  static DoublePair ReadCubicPairAhead(const DelayLine& a, double da, const DelayLine& b, double db, int32_t ahead) {
    Taps ta, tb;
    const bool readA = a.TapsAt(da, a.WriteIndexAhead(ahead), a.WrittenAhead(ahead), ta);
    const bool readB = b.TapsAt(db, b.WriteIndexAhead(ahead), b.WrittenAhead(ahead), tb);
    DoublePair result = Interpolate(DoublePair{ta.ym1, tb.ym1}, DoublePair{ta.y0, tb.y0}, DoublePair{ta.y1, tb.y1},
                                    DoublePair{ta.y2, tb.y2}, DoublePair{ta.f, tb.f});
    if (!readA || !std::isfinite(result[0])) result[0] = 0.0;
    if (!readB || !std::isfinite(result[1])) result[1] = 0.0;
    return result;
  }

  // The most frames of one ReadCubicPairRun.
  static constexpr int32_t kMaxRun = 64;

  // ReadCubicPairAhead of frames 0 .. n - 1 (n <= kMaxRun): out[k] the reads of line a at delay
  // da[k] and of line b at db[k], as they will read after k more writes to each line, for reads
  // that reach none of the elements those writes replace: the same bits. Where a line's reads
  // step one element per frame (a delay that holds still, or glides slowly), the elements are
  // unpacked once for all frames, and the frames interpolated side by side in the widest vectors
  // the machine runs (ActiveVectorWidth). False, with nothing written, where that does not hold
  // (a read position that wraps or jumps, a write position that wraps); then the caller reads
  // frame by frame.
  static bool ReadCubicPairRun(const DelayLine& a, const double* da, const DelayLine& b, const double* db, int32_t n,
                               DoublePair* out);

 private:
  // The reads of a run of frames, frame k between elements[k + 1] and elements[k + 2] at
  // fractions[k].
  struct Run {
    double elements[kMaxRun + 3];
    double fractions[kMaxRun];

    // Frames k onward side by side, as many as V has lanes; a non-finite result as +0.
    template <typename V>
    [[gnu::always_inline]] void Interpolate(int32_t k, V& y) const {
      V ym1, y0, y1, y2, f;
      LoadLanes(ym1, elements + k);
      LoadLanes(y0, elements + k + 1);
      LoadLanes(y1, elements + k + 2);
      LoadLanes(y2, elements + k + 3);
      LoadLanes(f, fractions + k);
      DelayLine::InterpolateInto(ym1, y0, y1, y2, f, y);
      LaneMask<V> finite;
      FiniteLanes(y, finite);
      y = (V)((LaneMask<V>)y & finite);
    }
  };

  // ReadCubicPairRun in vectors of type V (see double_lanes.h), and its two builds.
  static bool ReadCubicPairRunBaseline(const DelayLine& a, const double* da, const DelayLine& b, const double* db,
                                       int32_t n, DoublePair* out);
  [[gnu::target("avx2")]] static bool ReadCubicPairRunWide(const DelayLine& a, const double* da, const DelayLine& b,
                                                           const double* db, int32_t n, DoublePair* out);
  template <typename V>
  [[gnu::always_inline]] static bool ReadCubicPairRunLanes(const DelayLine& a, const double* da, const DelayLine& b,
                                                           const double* db, int32_t n, DoublePair* out) {
    Run runA, runB;
    if (n <= 0 || !a.RunAt<V>(da, n, runA) || !b.RunAt<V>(db, n, runB)) return false;
    int32_t k = 0;
    if constexpr (kLanes<V> == 4) {
      for (; k + 4 <= n; k += 4) {
        V ya, yb;
        runA.Interpolate(k, ya);
        runB.Interpolate(k, yb);
        const V first = __builtin_shufflevector(ya, yb, 0, 4, 1, 5),
                second = __builtin_shufflevector(ya, yb, 2, 6, 3, 7);
        StoreLanes(&out[k][0], first);
        StoreLanes(&out[k + 2][0], second);
      }
    }
    for (; k + 2 <= n; k += 2) {
      DoublePair ya, yb;
      runA.Interpolate(k, ya);
      runB.Interpolate(k, yb);
      out[k] = DoublePair{ya[0], yb[0]};
      out[k + 1] = DoublePair{ya[1], yb[1]};
    }
    if (k < n) {
      const DoublePair y = Interpolate(
          DoublePair{runA.elements[k], runB.elements[k]}, DoublePair{runA.elements[k + 1], runB.elements[k + 1]},
          DoublePair{runA.elements[k + 2], runB.elements[k + 2]},
          DoublePair{runA.elements[k + 3], runB.elements[k + 3]}, DoublePair{runA.fractions[k], runB.fractions[k]});
      out[k] = FiniteOrZero(y);
    }
    return true;
  }

  // The run of the reads at delay[k] after k more writes, k < n: true where every frame's taps
  // are one element on from the last frame's and none wraps round the line's end.
  template <typename V>
  [[gnu::always_inline]] bool RunAt(const double* delay, int32_t n, Run& run) const {
    // The write position must not wrap during the run (it would change how positions round).
    if (size <= 0 || writeIndex > size - n || !std::isfinite(delay[0])) return false;
    const double first_position = PositionAt(delay[0], writeIndex);
    const int32_t first = static_cast<int32_t>(first_position);
    run.fractions[0] = first_position - static_cast<double>(first);
    // The frames as many at a time as V has lanes, each lane as PositionAt takes it where it adds
    // the length to a negative position. Each frame's position must lie on the element after the
    // last frame's, e = first + k, where e <= position < e + 1; its fraction is then position - e.
    // Any other read leaves the run: a non-finite delay, one whose position PositionAt would bound
    // otherwise (a position still negative, or at the line's length, lies on no such element once
    // first + n + 1 < size, checked below).
    const double length = static_cast<double>(size);
    V lane;
    for (int32_t l = 0; l < kLanes<V>; ++l) lane[l] = l;
    LaneMask<V> stays = ~LaneMask<V>{};
    int32_t k = 0;
    for (; k + kLanes<V> <= n; k += kLanes<V>) {
      V d;
      LoadLanes(d, delay + k);
      V position = (static_cast<double>(writeIndex + k) + lane) - d;
      position = position < 0.0 ? position + length : position;
      const V element = static_cast<double>(first + k) + lane;
      stays &= (position >= element) & (position < element + 1.0);
      StoreLanes(run.fractions + k, position - element);
    }
    if (AnyLane(~stays)) return false;
    for (; k < n; ++k) {
      if (!std::isfinite(delay[k])) return false;
      const double position = PositionAt(delay[k], writeIndex + k);
      const int32_t i = static_cast<int32_t>(position);
      if (i != first + k) return false;
      run.fractions[k] = position - static_cast<double>(i);
    }
    if (first < 1 || first + n + 1 >= size) return false;
    // As many elements at a time as V has lanes, each widened exactly as At widens it.
    typedef float Floats __attribute__((vector_size(sizeof(V) / 2)));
    const float* const from = buffer.data() + (first - 1);
    int32_t j = 0;
    for (; j + kLanes<V> <= n + 3; j += kLanes<V>) {
      Floats narrow;
      std::memcpy(&narrow, from + j, sizeof narrow);
      StoreLanes(run.elements + j, __builtin_convertvector(narrow, V));
    }
    for (; j < n + 3; ++j) run.elements[j] = At(first - 1 + j);
    if (written < size) {
      // Lately cleared: an element not written since reads as silence. The reads reach none of
      // the elements written during the run, so each element is fresh for all frames or for none,
      // as Fresh tells at the run's start: one below the write position where it is at least
      // `written` below it, one at or above it where it is at least `written` below it plus the
      // line's length.
      const auto silence = [&](int32_t from, int32_t to) {
        for (int32_t i = std::max(from, first - 1); i < std::min(to, first + n + 2); ++i)
          run.elements[i - first + 1] = 0.0;
      };
      silence(0, writeIndex - written);
      silence(writeIndex, writeIndex + size - written);
    }
    return true;
  }

  // The four elements around a read position and the fraction between the middle two.
  struct Taps {
    double ym1 = 0.0, y0 = 0.0, y1 = 0.0, y2 = 0.0, f = 0.0;
  };

  // The taps for a read `delay` frames back; false (and silent taps) when there is nothing to read.
  bool TapsAt(double delay, Taps& taps) const { return TapsAt(delay, writeIndex, written, taps); }
  // The same with the write position and written count given (as they will be after later writes).
  bool TapsAt(double delay, int32_t writeAt, int32_t writtenCount, Taps& taps) const {
    if (size <= 0 || !std::isfinite(delay)) return false;
    const double position = PositionAt(delay, writeAt);
    const int32_t i = static_cast<int32_t>(position);
    taps.f = position - static_cast<double>(i);
    const int32_t iPrev = i > 0 ? i - 1 : size - 1;
    int32_t iNext = i + 1;
    if (iNext >= size) iNext -= size;
    int32_t iNext2 = i + 2;
    if (iNext2 >= size) iNext2 -= size;
    taps.ym1 = At(iPrev);
    taps.y0 = At(i);
    taps.y1 = At(iNext);
    taps.y2 = At(iNext2);
    if (writtenCount < size) {  // lately cleared: elements not written since are silence
      if (!Fresh(iPrev, writeAt, writtenCount)) taps.ym1 = 0.0;
      if (!Fresh(i, writeAt, writtenCount)) taps.y0 = 0.0;
      if (!Fresh(iNext, writeAt, writtenCount)) taps.y1 = 0.0;
      if (!Fresh(iNext2, writeAt, writtenCount)) taps.y2 = 0.0;
    }
    return true;
  }

  // The read position `delay` (finite) frames before the write position writeAt, in 0 .. size.
  double PositionAt(double delay, int32_t writeAt) const {
    const double length = static_cast<double>(size);
    double position = static_cast<double>(writeAt) - delay;
    if (position < 0.0) {
      if (position > -length) {
        position += length;  // the usual case, and what fmod gives for it
      } else {
        position = std::fmod(position, length);  // exact, and bounded whatever the delay
        if (position < 0.0) position += length;
      }
    }
    if (position >= length) position = 0.0;  // rounding of a tiny negative position up to length
    return position;
  }

  // Each lane as it is where finite, else +0.
  static DoublePair FiniteOrZero(DoublePair y) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d finite = _mm_cmplt_pd(_mm_and_pd(y, magnitude), _mm_set1_pd(INFINITY));
    return _mm_and_pd(y, finite);
  }

  // Catmull-Rom between y0 and y1 at fraction f, for one value or each lane of a pair alike.
  template <typename T>
  [[gnu::always_inline]] static void InterpolateInto(const T& ym1, const T& y0, const T& y1, const T& y2, const T& f,
                                                     T& y) {
    const T c1 = 0.5 * (y1 - ym1);
    const T c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const T c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    y = ((c3 * f + c2) * f + c1) * f + y0;
  }
  template <typename T>
  static T Interpolate(T ym1, T y0, T y1, T y2, T f) {
    T y;
    InterpolateInto(ym1, y0, y1, y2, f, y);
    return y;
  }

  // Element i was written since the last Clear, with the write position and count given.
  bool Fresh(int32_t i, int32_t writeAt, int32_t writtenCount) const {
    int32_t age = writeAt - i;  // 1 for the element written last
    if (age <= 0) age += size;
    return age <= writtenCount;
  }

  // The write position and the written count after `ahead` (0..size-1) more writes.
  int32_t WriteIndexAhead(int32_t ahead) const {
    const int32_t at = writeIndex + ahead;
    return at >= size ? at - size : at;
  }
  int32_t WrittenAhead(int32_t ahead) const { return written < size - ahead ? written + ahead : size; }

  // Writes a finite value as element i, rounded to the nearest float; a magnitude beyond the largest
  // float becomes infinite, which reads give as 0.
  void Store(int32_t i, double value) { buffer[static_cast<size_t>(i)] = static_cast<float>(value); }
};

}  // namespace BK
