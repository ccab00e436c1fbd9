// UTF-8 <-> UTF-16 conversion.
#include "vst/string_convert.h"

namespace vey::vst {

namespace {

// Converts text by way of single code points: decodeUtf8 takes one from the input and moves the
// index, and an append helper writes it in the other encoding. Malformed input never stops a
// conversion; it becomes kReplacement and the loop goes on. The buffer overloads use the same
// helpers and add the capacity and terminator handling.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; strict (no overlongs, surrogates or > U+10FFFF).
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they fall to
  // the last branch with stray continuation bytes, which consumes one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1; cp = lead & 0x1F; minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2; cp = lead & 0x0F; minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3; cp = lead & 0x07; minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  std::size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      // Stops on the offending byte without consuming it, so E2 82 41 gives U+FFFD and then 'A'.
      i = k;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // Catches what the lead byte alone can't: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
  // the surrogate D800.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  return cp;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600, whose halves 0x3D and 0x200 give D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    appendUtf16(out, decodeUtf8(text, i));
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Skips the low surrogate already merged into cp.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    appendUtf8(out, cp);
  }
  return out;
}

bool utf8ToUtf16(std::string_view text, Steinberg::char16* out, std::size_t capacity) {
  if (!out || capacity == 0)
    return false;
  std::size_t used = 0;
  std::u16string unit;
  for (std::size_t i = 0; i < text.size();) {
    unit.clear();
    appendUtf16(unit, decodeUtf8(text, i));
    // Keeps one unit for the terminator: capacity 4 holds "abc" but cuts "abcd". Testing the whole
    // unit string keeps a surrogate pair from being split.
    if (used + unit.size() >= capacity) {
      out[used] = 0;
      return false;
    }
    for (char16_t c : unit)
      out[used++] = static_cast<Steinberg::char16>(c);
  }
  out[used] = 0;
  return true;
}

std::string utf16ToUtf8(const Steinberg::char16* text, std::size_t capacity) {
  if (!text)
    return {};
  std::size_t length = 0;
  // The bound is tested first, so a full buffer without a terminator is not read past its end.
  while (length < capacity && text[length] != 0)
    ++length;
  std::u16string units(length, u'\0');
  for (std::size_t i = 0; i < length; ++i)
    units[i] = static_cast<char16_t>(text[i]);
  return utf16ToUtf8(units);
}

}  // namespace vey::vst
