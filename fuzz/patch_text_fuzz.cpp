// Fuzzes the patch text reader: any bytes give a patch within the parameter ranges, and what is
// written from it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/patch_text.h"
#include "storage/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Patch patch = parsePatchText(text);
  for (int i = 0; i < tv::kParamCount; ++i) {
    if (patch.values[i] < tv::ParamTable[i].minValue || patch.values[i] > tv::ParamTable[i].maxValue)
      __builtin_trap();
  }
  patch.name = normalizeToUtf8(patch.name);
  if (!isWellFormedUtf8(patch.name) || !isWellFormedUtf8(replaceInvalidUtf8(text, '?'))) __builtin_trap();
  const Patch back = parsePatchText(formatPatchText(patch));
  if (back.name != patch.name || back.color != patch.color || back.values != patch.values ||
      back.version != kPatchFormatVersion)
    __builtin_trap();
  return 0;
}
