// Text conversions shared by the storage code: the well-formed UTF-8 test, re-reading text that is
// not UTF-8 as Windows-1252, replacing stray bytes for display, and ASCII case folding. Pure
// functions, no shared state.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace vey {

// True if every sequence is structurally well-formed UTF-8. Deliberately lax: overlong forms,
// encoded surrogates and lead bytes F5..F7 pass, so names stored by earlier versions keep their bytes.
bool isWellFormedUtf8(std::string_view text);

// True only for valid UTF-8 in the shortest form, without surrogates, up to U+10FFFF: the test for
// text that becomes part of a path, where an overlong form must never stand for '.' or '/'.
bool isStrictUtf8(std::string_view text);

// The text unchanged if it is well-formed UTF-8, else every byte re-read as Windows-1252.
std::string normalizeToUtf8(std::string_view text);

// Appends a code point as one to four UTF-8 bytes.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// How the UTF-8 decoder goes on after a malformed sequence.
enum class Utf8Resync {
  kPastSequence,  // past the bytes read of it: one U+FFFD for a lead and the continuation bytes after it
  kPastByte,      // past its first byte: one U+FFFD for each byte that begins no valid sequence
};

// Decodes the code point at text[pos], advancing pos; strict (no overlong forms, surrogates or code points
// above U+10FFFF), a malformed sequence gives U+FFFD and moves on by `resync`. pos < text.size().
char32_t decodeUtf8(std::string_view text, std::size_t& pos, Utf8Resync resync);

// Appends a code point as one UTF-16 unit, or a surrogate pair above U+FFFF.
void appendUtf16(std::u16string& out, char32_t codePoint);

// UTF-8 to UTF-16, malformed sequences as U+FFFD by `resync`.
std::u16string utf8ToUtf16(std::string_view text, Utf8Resync resync);

// UTF-16 to UTF-8; a surrogate that is not part of a pair becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// A copy in which every byte that does not begin a well-formed sequence becomes `replacement`.
std::string replaceInvalidUtf8(std::string_view text, char replacement);

// Text to show on one line of a report or a listing: bytes that begin no well-formed sequence become '?',
// control bytes (line breaks, tabs, NUL) `controlReplacement`.
std::string oneLineText(std::string_view text, char controlReplacement);

// How jsonQuote writes the bytes a JSON string cannot hold as they are.
enum class JsonQuoteRule {
  kEscapeControls,  // bytes 0x00-0x1F as \u00xx, every other byte as it is
  kBlankControls,   // first made oneLineText(text, ' '): control bytes as ' ', stray bytes as '?'
};

// A JSON string: '"' and '\' escaped with a backslash, the rest by `rule`.
std::string jsonQuote(std::string_view text, JsonQuoteRule rule);

// A-Z to a-z, every other code unit as it is: names and extensions compare without regard to ASCII case,
// while bytes of UTF-8 sequences (and wide path characters) keep their values.
template <std::integral Char>
constexpr Char asciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// A copy with every A-Z lowered.
std::string asciiLower(std::string_view text);

}  // namespace vey
