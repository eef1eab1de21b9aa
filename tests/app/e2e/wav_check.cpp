// Checks a recording of one note: silence before it, sound while it is held, and inside the
// sound no gap (a run of exact zeros) and no repeated stretch of samples (a block played twice).
//   wav_check FILE.wav NOT_BEFORE_S HOLD_S [--xruns-seen] [--silent-after S]
// With --xruns-seen the server missed deadlines during the recording, which by itself leaves
// gaps and repeated buffers in it: those two checks then only report.
// The note must not sound before NOT_BEFORE_S; from its first sound it is checked for HOLD_S.
// With --silent-after the recording must be silent from S seconds to its end (a note that hangs
// sounds on).
// Prints what it measured; exit status 0 when every check holds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Wav {
  int channels = 0;
  int rate = 0;
  std::vector<float> left;  // the first channel
};

bool ReadWav(const char* path, Wav& wav) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return false;
  int format = 0, bits = 0;
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    const char* body = bytes.data() + pos + 8;
    if (pos + 8 + size > bytes.size()) size = static_cast<uint32_t>(bytes.size() - pos - 8);
    if (!std::memcmp(bytes.data() + pos, "fmt ", 4) && size >= 16) {
      uint16_t f = 0, c = 0, b = 0;
      uint32_t r = 0;
      std::memcpy(&f, body, 2);
      std::memcpy(&c, body + 2, 2);
      std::memcpy(&r, body + 4, 4);
      std::memcpy(&b, body + 14, 2);
      format = f == 0xFFFE && size >= 26 ? *reinterpret_cast<const uint16_t*>(body + 24) : f;
      wav.channels = c;
      wav.rate = static_cast<int>(r);
      bits = b;
    } else if (!std::memcmp(bytes.data() + pos, "data", 4) && wav.channels > 0) {
      const size_t frameBytes = static_cast<size_t>(wav.channels) * (bits / 8);
      for (size_t off = 0; off + frameBytes <= size; off += frameBytes) {
        if (format == 3 && bits == 32) {
          float v;
          std::memcpy(&v, body + off, 4);
          wav.left.push_back(v);
        } else if (format == 1 && bits == 16) {
          int16_t v;
          std::memcpy(&v, body + off, 2);
          wav.left.push_back(static_cast<float>(v) / 32768.0f);
        } else {
          return false;
        }
      }
    }
    pos += 8 + size + (size & 1);
  }
  return wav.rate > 0 && !wav.left.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FILE.wav NOT_BEFORE_S HOLD_S\n", argv[0]);
    return 1;
  }
  Wav wav;
  if (!ReadWav(argv[1], wav)) {
    std::fprintf(stderr, "wav_check: cannot read %s\n", argv[1]);
    return 1;
  }
  const double on = std::atof(argv[2]), hold = std::atof(argv[3]);
  const auto frame = [&](double seconds) {
    return static_cast<size_t>(std::clamp(seconds * wav.rate, 0.0, static_cast<double>(wav.left.size())));
  };
  const std::vector<float>& x = wav.left;
  bool xrunsSeen = false;
  double silentAfter = -1.0;
  for (int i = 4; i < argc; ++i) {
    if (std::string(argv[i]) == "--xruns-seen") xrunsSeen = true;
    if (std::string(argv[i]) == "--silent-after" && i + 1 < argc) silentAfter = std::atof(argv[++i]);
  }

  // The first sounding sample: the note's real onset.
  size_t onset = x.size();
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 1e-3f) {
      onset = i;
      break;
    }
  double before = 0.0;
  for (size_t i = 0; i < std::min(onset, frame(on)); ++i) before = std::max(before, double(std::fabs(x[i])));
  bool ok = true;
  std::printf("recording %.2f s at %d Hz; first sound at %.3f s (not before %.2f s)\n", double(x.size()) / wav.rate,
              wav.rate, double(onset) / wav.rate, on);
  if (onset == x.size() || onset < frame(on - 0.05)) {
    std::printf("FAIL: no silence before the note, or no sound at all\n");
    return 2;
  }
  // The sounding stretch: from the onset for as long as the note is held.
  const size_t start = onset, end = std::min(onset + static_cast<size_t>(hold * wav.rate), x.size());
  if (end < start + static_cast<size_t>(hold * wav.rate)) {
    std::printf("FAIL: the recording ends %.3f s after the onset, before the note was released\n",
                double(end - start) / wav.rate);
    return 2;
  }
  double energy = 0.0;
  size_t zeroRun = 0, longestZeroRun = 0, repeats = 0;
  for (size_t i = start; i < end; ++i) {
    energy += double(x[i]) * x[i];
    zeroRun = x[i] == 0.0f ? zeroRun + 1 : 0;
    longestZeroRun = std::max(longestZeroRun, zeroRun);
  }
  // A stretch of 32 samples equal to the one 32, 64 or 96 samples before it is a repeated block.
  for (size_t i = start + 96; i + 32 <= end; i += 8)
    for (size_t lag : {32, 64, 96})
      if (std::memcmp(&x[i], &x[i - lag], 32 * sizeof(float)) == 0) ++repeats;
  const double rms = std::sqrt(energy / double(end - start));
  std::printf("peak before the note %.2e, rms while held %.4f, longest zero run %zu, repeated stretches %zu\n", before,
              rms, longestZeroRun, repeats);
  if (before > 1e-4) ok = false, std::printf("FAIL: sound before the note\n");
  if (rms < 1e-3) ok = false, std::printf("FAIL: too quiet while the note is held\n");
  if (silentAfter >= 0.0) {
    double after = 0.0;
    for (size_t i = frame(silentAfter); i < x.size(); ++i) after = std::max(after, double(std::fabs(x[i])));
    std::printf("peak from %.2f s to the end (%.2f s) %.2e\n", silentAfter, double(x.size()) / wav.rate, after);
    if (frame(silentAfter) + static_cast<size_t>(0.2 * wav.rate) > x.size())
      ok = false, std::printf("FAIL: the recording ends before the stretch that must be silent\n");
    if (after > 1e-3) ok = false, std::printf("FAIL: still sounding after %.2f s\n", silentAfter);
  }
  const char* verdict = xrunsSeen ? "NOTE (server xruns)" : "FAIL";
  if (longestZeroRun >= 16) ok = ok && xrunsSeen, std::printf("%s: a gap in the sound\n", verdict);
  if (repeats > 0) ok = ok && xrunsSeen, std::printf("%s: a repeated block\n", verdict);
  return ok ? 0 : 2;
}
