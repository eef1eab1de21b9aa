#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace frame {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;
inline constexpr const char* kReplacementCharacterUtf8 = "\xEF\xBF\xBD";

// Decodes the codepoint that starts at byte pos of text and moves pos past it. A sequence that is
// not well-formed UTF-8 (a stray continuation byte, a truncated or overlong sequence, a surrogate,
// a value past U+10FFFF) yields kReplacementCharacter; pos then moves past the longest prefix
// that could have begun a valid sequence, and always by at least one byte.
uint32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends the UTF-8 form of a codepoint (at most U+10FFFF).
void AppendUtf8(uint32_t codepoint, std::string& out);

// The text with every ill-formed sequence replaced by U+FFFD: a name made of bytes (a file name)
// in a form that every text interface takes.
std::string ValidUtf8(std::string_view text);

}  // namespace frame
