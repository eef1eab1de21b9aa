// libFuzzer target: reads the input as a preset file and as a raw state chunk.
//
// Checked on every input, besides the sanitizers' own checks:
// - the chunk-file reader accepts exactly the well-formed files and then returns exactly the
//   declared bytes; on refusal the caller's chunk is untouched;
// - the preset-file reader refuses every state holding a non-finite value;
// - applying or unserialising any chunk leaves every parameter finite and inside its range, and a
//   chunk that fails the state checks changes no parameter.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "frame/byte_chunk.h"
#include "frame/plugin_base.h"
#include "plugin/presets/chunk_file.h"
#include "plugin/presets/preset_file.h"
#include "plugin/presets/state_chunk.h"

namespace {

namespace presets = brackwell::presets;

constexpr int kNumParams = 104;
// A small limit for the plain chunk reader, so that inputs can cross it.
constexpr int kSmallLimit = 64;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The input lives in an in-memory file, reached by path like any preset file.
class InputFile {
 public:
  InputFile() {
    mFd = ::memfd_create("tolvane-fuzz", MFD_CLOEXEC);
    Require(mFd >= 0, "memfd_create");
    mPath = "/proc/self/fd/" + std::to_string(mFd);
  }
  void Set(const uint8_t* data, size_t size) {
    Require(::ftruncate(mFd, 0) == 0, "ftruncate");
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(mFd, data + done, size - done, static_cast<off_t>(done));
      Require(n > 0, "pwrite");
      done += static_cast<size_t>(n);
    }
  }
  const char* Path() const { return mPath.c_str(); }

 private:
  int mFd = -1;
  std::string mPath;
};

// Parameters of the instrument's kinds: stepped ints, plain doubles, bools, stepped doubles.
frame::PluginBase& Params() {
  static frame::PluginBase* params = [] {
    auto* p = new frame::PluginBase(kNumParams, 1);
    for (int i = 0; i < kNumParams; ++i) {
      frame::Param& param = *p->GetParam(i);
      switch (i % 4) {
        case 0:
          param.InitInt("Int", 3, 0, 11);
          break;
        case 1:
          param.InitDouble("Double", 0.25, 0.0, 1.0, 0.001);
          break;
        case 2:
          param.InitBool("Bool", false);
          break;
        default:
          param.InitDouble("Stepped", 0.0, -4.0, 4.0, 0.5, "", frame::Param::kFlagStepped);
          break;
      }
    }
    return p;
  }();
  return *params;
}

std::vector<double> Values(const frame::PluginBase& params) {
  std::vector<double> values;
  for (int i = 0; i < params.NParams(); ++i) values.push_back(params.GetParam(i)->Value());
  return values;
}

void RequireValuesInRange(const frame::PluginBase& params) {
  for (int i = 0; i < params.NParams(); ++i) {
    const frame::Param& p = *params.GetParam(i);
    const double v = p.Value();
    Require(std::isfinite(v) && v >= p.GetMin() && v <= p.GetMax(), "parameter out of range");
  }
}

int32_t DeclaredLength(const uint8_t* data) {
  const uint32_t raw = static_cast<uint32_t>(data[4]) | (static_cast<uint32_t>(data[5]) << 8) |
                       (static_cast<uint32_t>(data[6]) << 16) | (static_cast<uint32_t>(data[7]) << 24);
  return static_cast<int32_t>(raw);
}

bool ChunkEquals(const frame::ByteChunk& chunk, const uint8_t* data, size_t size) {
  return static_cast<size_t>(chunk.Size()) == size && (size == 0 || std::memcmp(chunk.GetData(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputFile file;
  file.Set(data, size);

  static const uint8_t kSentinel[] = {0xA5, 0x5A, 0x01};
  frame::ByteChunk before;
  before.PutBytes(kSentinel, sizeof(kSentinel));

  // Chunk-file reader against a model of the format.
  const bool wellFormed = size >= 8 && std::memcmp(data, "TLVP", 4) == 0 && DeclaredLength(data) > 0 &&
                          DeclaredLength(data) <= kSmallLimit && size - 8 >= static_cast<size_t>(DeclaredLength(data));
  frame::ByteChunk chunk = before;
  const bool read = presets::ReadChunkFile(file.Path(), presets::kPresetFileMagic, chunk, kSmallLimit);
  Require(read == wellFormed, "chunk file accepted or refused wrongly");
  if (read)
    Require(ChunkEquals(chunk, data + 8, static_cast<size_t>(DeclaredLength(data))), "chunk bytes differ");
  else
    Require(chunk.IsEqual(before), "refused read changed the chunk");

  // Preset-file reader: well-formed for the 10 MiB limit and a finite state.
  frame::ByteChunk preset = before;
  if (presets::ReadPresetFile(file.Path(), preset, kNumParams)) {
    Require(presets::CheckStateChunk(preset, 0, kNumParams), "accepted preset holds a non-finite value");
    Require(size >= 8 + static_cast<size_t>(preset.Size()), "preset larger than the file");
  } else {
    Require(preset.IsEqual(before), "refused preset changed the chunk");
  }

  // The whole input as a state chunk, from a start position taken from its first byte.
  frame::ByteChunk state;
  state.PutBytes(data, static_cast<int>(size));
  const int startPos = size > 0 ? static_cast<int>(data[0] % 16) - 1 : 0;
  frame::PluginBase& params = Params();
  for (int i = 0; i < kNumParams; ++i) params.GetParam(i)->SetToDefault();
  const std::vector<double> defaults = Values(params);

  const bool finite = presets::CheckStateChunk(state, startPos, kNumParams);
  const int pos = presets::ApplyStateChunk(params, state, startPos);
  RequireValuesInRange(params);
  if (!finite)
    Require(pos == -1 && Values(params) == defaults, "non-finite state changed parameters");
  else if (startPos >= 0 && static_cast<size_t>(startPos) + 8u * kNumParams <= size)
    Require(pos == startPos + 8 * kNumParams, "full state not read to its end");

  params.UnserializeParams(state, startPos);
  RequireValuesInRange(params);
  return 0;
}
