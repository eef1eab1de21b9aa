// libFuzzer target: reads the input as a settings file.
//
// Checked on every input, besides the sanitizers' own checks:
// - what a parsed document writes reads back as the same document (the written form is stable);
// - a value that Set accepts is what Get returns (without its trailing blanks, which a read would
//   not give back), before and after a write and a read back;
// - a value that Set refuses changes nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ini_file.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The input's last three lines, when it has them, name a section, a key and a value to store.
struct Edit {
  std::string_view section, key, value;
};

bool TakeLastLine(std::string_view& text, std::string_view& line) {
  const size_t end = text.rfind('\n');
  if (end == std::string_view::npos) return false;
  line = text.substr(end + 1);
  text = text.substr(0, end);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  frame::IniDocument document = frame::IniDocument::Parse(text);
  const std::string written = document.Serialize();
  Require(frame::IniDocument::Parse(written).Serialize() == written, "written form reads back the same");

  std::string_view rest = text;
  Edit edit;
  if (!TakeLastLine(rest, edit.value) || !TakeLastLine(rest, edit.key) || !TakeLastLine(rest, edit.section)) return 0;
  const auto before = document.Get(edit.section, edit.key);
  if (document.Set(edit.section, edit.key, edit.value)) {
    std::string stored(edit.value);
    while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\t')) stored.pop_back();
    Require(document.Get(edit.section, edit.key) == stored, "a stored value reads back");
    const frame::IniDocument reread = frame::IniDocument::Parse(document.Serialize());
    Require(reread.Get(edit.section, edit.key) == stored, "a stored value survives a write");
  } else {
    Require(document.Get(edit.section, edit.key) == before, "a refused value changes nothing");
    Require(document.Serialize() == written, "a refused value leaves the written form");
  }
  return 0;
}
