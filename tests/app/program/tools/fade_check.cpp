// Checks that a recording's sound ends in a fade rather than a cut: the last samples before the
// silence must be small next to the sound before them.
//   fade_check FILE.wav
// Exit status 0 when the sound ends faded, 1 when it is cut off or there is no sound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The first channel of a 16-bit, 24-bit, 32-bit integer or 32-bit float WAV file.
bool ReadFirstChannel(const char* path, std::vector<double>& samples) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return false;
  uint16_t format = 0, channels = 0, bits = 0;
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    const char* body = bytes.data() + pos + 8;
    size = static_cast<uint32_t>(std::min<size_t>(size, bytes.size() - pos - 8));
    if (!std::memcmp(bytes.data() + pos, "fmt ", 4) && size >= 16) {
      std::memcpy(&format, body, 2);
      std::memcpy(&channels, body + 2, 2);
      std::memcpy(&bits, body + 14, 2);
      if (format == 0xFFFE && size >= 26) std::memcpy(&format, body + 24, 2);  // extensible
    } else if (!std::memcmp(bytes.data() + pos, "data", 4) && channels > 0 && bits % 8 == 0 && bits > 0) {
      const size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
      for (size_t f = 0; (f + 1) * frameBytes <= size; ++f) {
        const char* p = body + f * frameBytes;
        double v = 0.0;
        if (format == 3 && bits == 32) {
          float x;
          std::memcpy(&x, p, 4);
          v = x;
        } else if (bits == 16) {
          int16_t x;
          std::memcpy(&x, p, 2);
          v = x / 32768.0;
        } else if (bits == 24) {
          const int32_t x = (static_cast<int32_t>(static_cast<uint8_t>(p[0])) << 8 |
                             static_cast<int32_t>(static_cast<uint8_t>(p[1])) << 16 |
                             static_cast<int32_t>(static_cast<uint8_t>(p[2])) << 24) >>
                            8;
          v = x / 8388608.0;
        } else if (bits == 32) {
          int32_t x;
          std::memcpy(&x, p, 4);
          v = x / 2147483648.0;
        } else {
          return false;
        }
        samples.push_back(v);
      }
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> x;
  if (argc < 2 || !ReadFirstChannel(argv[1], x)) {
    std::fprintf(stderr, "fade_check: cannot read %s\n", argc > 1 ? argv[1] : "(no file)");
    return 1;
  }
  // The last sample that is not (nearly) silent.
  size_t last = x.size();
  while (last > 0 && std::fabs(x[last - 1]) < 1e-6) --last;
  constexpr size_t kTail = 64;
  constexpr size_t kBefore = 4096;
  if (last < kTail + kBefore) {
    std::printf("fade_check: no sound before the end\n");
    return 1;
  }
  const size_t end = last;  // one past the last sounding sample
  double peak = 0.0;
  for (size_t i = end - kTail - kBefore; i < end - kTail; ++i) peak = std::max(peak, std::fabs(x[i]));
  double tail = 0.0;
  for (size_t i = end - kTail; i < end; ++i) tail = std::max(tail, std::fabs(x[i]));
  const double lastValue = std::fabs(x[end - 1]);
  std::printf(
      "sound ends at frame %zu: peak %.4f before, %.4f in the last %zu frames, last sample %.5f; "
      "%zu silent frames follow\n",
      end, peak, tail, kTail, lastValue, x.size() - end);
  const bool faded = peak > 1e-3 && tail < 0.3 * peak && lastValue < 0.05 * peak && x.size() > end;
  std::printf("fade_check: %s\n", faded ? "faded" : "NOT faded");
  return faded ? 0 : 1;
}
