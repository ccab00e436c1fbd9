// The SDK's char16 strings over the one UTF-8 <-> UTF-16 conversion in storage.
#include "vst/string_convert.h"

namespace vey::vst {

std::u16string utf8ToUtf16(std::string_view text) { return vey::utf8ToUtf16(text, Utf8Resync::kPastSequence); }

std::string utf16ToUtf8(std::u16string_view text) { return vey::utf16ToUtf8(text); }

bool utf8ToUtf16(std::string_view text, Steinberg::char16* out, std::size_t capacity) {
  if (!out || capacity == 0)
    return false;
  std::size_t used = 0;
  std::u16string unit;
  for (std::size_t i = 0; i < text.size();) {
    unit.clear();
    // The loop header has no increment, so progress depends on decodeUtf8 advancing i.
    appendUtf16(unit, decodeUtf8(text, i, Utf8Resync::kPastSequence));
    // The >= keeps one unit free for the terminator. With capacity 4 and used 2, a surrogate pair
    // gives 2 + 2 >= 4, so neither half is written and out[2] becomes the terminator.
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
  // Testing length first keeps an unterminated buffer from being read past capacity.
  while (length < capacity && text[length] != 0)
    ++length;
  std::u16string units(length, u'\0');
  for (std::size_t i = 0; i < length; ++i)
    units[i] = static_cast<char16_t>(text[i]);
  return vey::utf16ToUtf8(units);
}

}  // namespace vey::vst
