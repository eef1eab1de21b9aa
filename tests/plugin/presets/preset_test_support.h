/*
 * Shared helpers for the preset tests: a self-removing temporary folder, raw file reading and
 * writing, and little-endian encoding of lengths and doubles. They also convert between byte
 * vectors and frame::ByteChunk and set up a parameter set of four kinds. Tests build expected
 * files with ChunkFileBytes and Doubles and compare them with ReadFileBytes or with BytesOf of a
 * chunk.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/byte_chunk.h"
#include "frame/editor_delegate.h"

namespace brackwell::presets::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place; on failure mPath stays empty, Valid is false
    // and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-presets-XXXXXX").string();
    if (::mkdtemp(pattern.data())) mPath = pattern;
  }
  // Copying is refused, so two objects never remove the same folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  bool Valid() const { return !mPath.empty(); }
  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  // Truncates any existing file; whether the open or the write succeeded is not checked.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void AppendInt32(Bytes& bytes, int32_t value) {
  // Going through uint32_t writes negative values in two's complement, so -1 gives four 0xFF
  // bytes.
  const auto raw = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
}

inline void AppendDouble(Bytes& bytes, double value) {
  uint64_t raw = 0;
  std::memcpy(&raw, &value, sizeof(raw));
  // Least significant byte first, whatever the host's byte order.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
}

inline Bytes Doubles(const std::vector<double>& values) {
  Bytes bytes;
  for (double v : values) AppendDouble(bytes, v);
  return bytes;
}

// A chunk file: magic, declared length, then the payload as given (which may disagree).
inline Bytes ChunkFileBytes(const char* magic, int32_t declaredLength, const Bytes& payload) {
  // Takes exactly the first four characters of magic, so it must have at least four.
  Bytes bytes(magic, magic + 4);
  AppendInt32(bytes, declaredLength);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

inline frame::ByteChunk ChunkOf(const Bytes& bytes) {
  frame::ByteChunk chunk;
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return chunk;
}

inline Bytes BytesOf(const frame::ByteChunk& chunk) {
  const uint8_t* data = chunk.GetData();
  // A chunk with a null data pointer maps to an empty vector.
  return data ? Bytes(data, data + chunk.Size()) : Bytes();
}

constexpr int kNumParams = 104;

// 104 parameters of the instrument's kinds, in a repeating pattern by index:
//   i % 4 == 0  int 0..11 (stepped)        i % 4 == 1  double 0..1, step 0.001, not stepped
//   i % 4 == 2  bool (stepped)             i % 4 == 3  double -4..4, step 0.5, stepped
inline void InitTestParams(frame::EditorDelegate& params) {
  // Loops over NParams, so any parameter count works; the defaults are 3, 0.25, false and 0.0.
  for (int i = 0; i < params.NParams(); ++i) {
    frame::Param& p = *params.GetParam(i);
    switch (i % 4) {
      case 0:
        p.InitInt("Int", 3, 0, 11);
        break;
      case 1:
        p.InitDouble("Double", 0.25, 0.0, 1.0, 0.001);
        break;
      case 2:
        p.InitBool("Bool", false);
        break;
      default:
        p.InitDouble("Stepped", 0.0, -4.0, 4.0, 0.5, "", frame::Param::kFlagStepped);
        break;
    }
  }
}

inline std::vector<double> ParamValues(const frame::EditorDelegate& params) {
  std::vector<double> values;
  for (int i = 0; i < params.NParams(); ++i) values.push_back(params.GetParam(i)->Value());
  return values;
}

}  // namespace brackwell::presets::test
