// UTF-8 structure test, Windows-1252 fallback and replacement of stray bytes.
#include "storage/text_encoding.h"

#include <array>
#include <cstddef>

namespace vey {
namespace {

// Windows-1252 code points of bytes 0x80..0x9F; 0 marks the five bytes the code page leaves unassigned.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Length of the sequence starting at `pos`, or 0 if none starts there. The lax form checks structure
// only; the strict form also refuses overlong forms, surrogates and code points above U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t pos, bool strict) {
  // Callers pass `pos` below text.size(); this read has no bounds check of its own.
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t c = 0;
  // `c` starts with the lead byte's payload bits. Continuation bytes 80..BF and F8..FF match no
  // branch, so they cannot begin a sequence.
  if (lead >= 0xC0 && lead <= 0xDF) { length = 2; c = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; c = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF7) { length = 4; c = lead & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
  // in bounds.
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if (next < 0x80 || next > 0xBF) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
    c = c << 6 | (next & 0x3F);
  }
  if (strict) {
    // Smallest code point that needs each length, indexed by length: C0 AE decodes to 0x2E, below
    // 0x80, so this overlong '.' is refused.
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  }
  return length;
}

bool allSequencesValid(std::string_view text, bool strict) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sequenceLength(text, pos, strict);
    // Zero must end the walk here, since adding it to `pos` would loop forever. Empty text passes
    // as valid.
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace

bool isWellFormedUtf8(std::string_view text) { return allSequencesValid(text, false); }

bool isStrictUtf8(std::string_view text) { return allSequencesValid(text, true); }

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t decodeUtf8(std::string_view text, std::size_t& pos, Utf8Resync resync) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const std::size_t start = pos;
  const unsigned char lead = byte(start);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1; cp = lead & 0x1F; minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2; cp = lead & 0x0F; minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3; cp = lead & 0x07; minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t k = start + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      pos = resync == Utf8Resync::kPastByte ? start + 1 : k;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    pos = resync == Utf8Resync::kPastByte ? start + 1 : k;
    return kReplacement;
  }
  pos = k;
  return cp;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

std::u16string utf8ToUtf16(std::string_view text, Utf8Resync resync) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    appendUtf16(out, decodeUtf8(text, i, resync));
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string normalizeToUtf8(std::string_view text) {
  // All or nothing: a single bad byte makes the valid sequences be re-read too, so C3 A9 FF
  // becomes three characters.
  if (isWellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x80 && byte <= 0x9F) {
      const std::uint16_t c = kCp1252High[byte - 0x80];
      // An unassigned byte becomes '?', as its table entry of 0 would put a NUL into the text.
      appendUtf8(out, c != 0 ? c : '?');
    } else {
      // Outside 0x80..0x9F a Windows-1252 byte equals its code point, so E9 is written as C3 A9.
      appendUtf8(out, byte);
    }
  }
  return out;
}

std::string replaceInvalidUtf8(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sequenceLength(text, pos, false);
    if (length == 0) {
      out += replacement;
      // Moving on by one byte lets the next valid sequence be found: E2 82 41 gives two
      // replacements, then 'A'.
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string oneLineText(std::string_view text, char controlReplacement) {
  std::string out = replaceInvalidUtf8(text, '?');
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = controlReplacement;
  return out;
}

std::string jsonQuote(std::string_view text, JsonQuoteRule rule) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string clean;
  if (rule == JsonQuoteRule::kBlankControls) {
    clean = oneLineText(text, ' ');
    text = clean;
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20) {
      out += c;
    } else {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  out += '"';
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  // The char argument picks the single-character template, so this does not recurse.
  for (char& c : out) c = asciiLower(c);
  return out;
}

}  // namespace vey
