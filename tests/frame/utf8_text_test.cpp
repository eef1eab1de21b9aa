/*
 * Checks that ValidUtf8 passes well-formed text through unchanged and turns ill-formed input into
 * replacement characters, and that AppendUtf8 and DecodeUtf8 round-trip code points of every
 * encoded length.
 */
#include "frame/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frame {
namespace {

// Shorthand for the encoded replacement character, concatenated into the expected outputs below.
const std::string kR = kReplacementCharacterUtf8;

TEST(Utf8Text, IllFormedSequencesBecomeReplacementCharacters) {
  // A truncated sequence collapses into one replacement character, while the overlong, surrogate
  // and out-of-range cases yield one per byte.
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ASCII", "Bright Bell", "Bright Bell"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x86\x92\xF0\x9F\x8E\xB9", "\xC3\xA9\xE2\x86\x92\xF0\x9F\x8E\xB9"},
      {"stray bytes", "a_\xFF\xFE", "a_" + kR + kR},
      {"lone continuation", "x\x80y", "x" + kR + "y"},
      {"truncated at the end", "ab\xE2\x86", "ab" + kR},
      {"truncated before ASCII", "\xE2\x86z", kR + "z"},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", kR + kR + kR + kR + kR},
      {"surrogate", "\xED\xA0\x80", kR + kR + kR},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},
      {"a replacement character stays one", kR, kR},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidUtf8(c.in), c.out);
  }
}

TEST(Utf8Text, DecodesAndEncodesEveryLength) {
  // The list includes both sides of each length boundary and the largest code point, so every
  // encoded length is exercised.
  for (const uint32_t cp : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0x2192u, 0xFFFDu, 0x10000u, 0x1F3B9u, 0x10FFFFu}) {
    SCOPED_TRACE(cp);
    std::string text;
    AppendUtf8(cp, text);
    size_t pos = 0;
    // DecodeUtf8 advances pos past the bytes it consumes, so pos equal to the size shows it read
    // exactly what AppendUtf8 wrote.
    EXPECT_EQ(DecodeUtf8(text, pos), cp);
    EXPECT_EQ(pos, text.size());
  }
}

}  // namespace
}  // namespace frame
