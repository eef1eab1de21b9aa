#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace BK {

// A circular line of 32-bit samples for the stereo delay (the arithmetic around it stays double;
// single precision keeps the echoes within 2^-24 of full scale per pass and halves the memory).
// The buffer is sized only at set-up (main thread, audio stopped) and owned here; the audio thread
// reads and writes in place.
//
// Clear costs the same whatever the line's length: instead of zeroing the buffer it forgets what
// was written before, and reads take every element not written since as silence. Once the line
// has been written round once, every element holds sound again and reads take the plain path.
struct DelayLine {
  std::vector<float> buffer;
  int32_t size = 0;        // number of elements
  int32_t writeIndex = 0;  // next element written, 0..size-1
  int32_t written = 0;     // elements written since the last Clear, at most size

  // Resizes to newSize elements (at least 4, the reach of the cubic read): new elements are 0,
  // surplus elements are dropped, kept ones keep their values. The write position restarts at 0.
  void Resize(int32_t newSize) {
    if (newSize < 4) newSize = 4;
    buffer.resize(static_cast<size_t>(newSize), 0.0f);
    size = newSize;
    writeIndex = 0;
    written = newSize;
  }

  // Silence from now on, in constant time.
  void Clear() {
    writeIndex = 0;
    written = 0;
  }

  // Stores one sample at the write position (a non-finite value as 0) and advances it.
  void Write(double value) {
    if (size <= 0) return;
    buffer[static_cast<size_t>(writeIndex)] = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    if (++writeIndex >= size) writeIndex = 0;
    if (written < size) ++written;
  }

  // The sample written `delay` frames before the next write, with 4-point cubic Hermite
  // (Catmull-Rom) interpolation between elements. A delay longer than the line wraps modulo the
  // line length; a non-finite delay or result gives 0.
  double ReadCubic(double delay) const {
    if (size <= 0 || !std::isfinite(delay)) return 0.0;
    const double length = static_cast<double>(size);
    double position = static_cast<double>(writeIndex) - delay;
    if (position < 0.0) {
      if (position > -length) {
        position += length;  // the usual case, and what fmod gives for it
      } else {
        position = std::fmod(position, length);  // exact, and bounded whatever the delay
        if (position < 0.0) position += length;
      }
    }
    if (position >= length) position = 0.0;  // rounding of a tiny negative position up to length
    const int32_t i = static_cast<int32_t>(position);
    const double f = position - static_cast<double>(i);
    const int32_t iPrev = i > 0 ? i - 1 : size - 1;
    int32_t iNext = i + 1;
    if (iNext >= size) iNext -= size;
    int32_t iNext2 = i + 2;
    if (iNext2 >= size) iNext2 -= size;
    const float* const data = buffer.data();
    double ym1 = data[iPrev], y0 = data[i], y1 = data[iNext], y2 = data[iNext2];
    if (written < size) {  // lately cleared: elements not written since are silence
      ym1 = Fresh(iPrev) ? ym1 : 0.0;
      y0 = Fresh(i) ? y0 : 0.0;
      y1 = Fresh(iNext) ? y1 : 0.0;
      y2 = Fresh(iNext2) ? y2 : 0.0;
    }
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    const double result = ((c3 * f + c2) * f + c1) * f + y0;
    return std::isfinite(result) ? result : 0.0;
  }

 private:
  // Element i was written since the last Clear.
  bool Fresh(int32_t i) const {
    int32_t age = writeIndex - i;  // 1 for the element written last
    if (age <= 0) age += size;
    return age <= written;
  }
};

}  // namespace BK
