// UTF-8 <-> UTF-16 conversion for the SDK's char16 strings (class records, bus names, String128), made by
// storage's conversion. Malformed UTF-8 becomes U+FFFD, one for each malformed sequence; unpaired
// surrogates in UTF-16 become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ftypes.h"
#include "storage/text_encoding.h"

namespace vey::vst {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Writes text into a fixed buffer of `capacity` units, always terminated; cuts at a whole
// character. Returns false when the text had to be cut or capacity is 0.
bool utf8ToUtf16(std::string_view text, Steinberg::char16* out, std::size_t capacity);

// Reads a terminated char16 string of at most `capacity` units.
std::string utf16ToUtf8(const Steinberg::char16* text, std::size_t capacity);

}  // namespace vey::vst
