/*
 * Decodes, encodes and repairs UTF-8. DecodeUtf8 reads one codepoint and advances a byte position,
 * and AppendUtf8 writes one. ValidUtf8 walks a string with DecodeUtf8, copies well-formed
 * sequences byte for byte and puts the three-byte U+FFFD form in place of each ill-formed stretch.
 */
#include "frame/utf8_text.h"

namespace frame {

uint32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte is read without a bounds check, so pos must be less than text.size().
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  uint32_t cp = 0;
  // The range of the first continuation byte rules out overlong forms, surrogates and values past
  // U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms. Leads 0x80–0xBF
  // and 0xF5–0xFF fall to the replacement branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  size_t i = pos + 1;
  for (int k = 0; k < extra; ++k, ++i) {
    const bool first = k == 0;
    if (i >= text.size() || byte(i) < (first ? low : 0x80) || byte(i) > (first ? high : 0xBF)) {
      // The offending byte is not consumed. For example, E2 82 41 yields U+FFFD with pos on 41,
      // which then decodes as 'A'.
      pos = i;
      return kReplacementCharacter;
    }
    // For E2 82 AC: cp starts at 0x2, becomes 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return cp;
}

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const uint32_t cp = DecodeUtf8(text, pos);
    // A genuine U+FFFD decodes to the same value, so its bytes tell it apart from an error.
    if (cp == kReplacementCharacter && text.substr(start, pos - start) != kReplacementCharacterUtf8)
      out += kReplacementCharacterUtf8;
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace frame
