// The Init patch the editor's "Init patch" command applies, and the reset values the editor's
// controls return to. Deliberately not the parameter table's defaults: those stay the host's defaults
// and the sound of a brand-new instance.
#pragma once

#include <array>
#include <cstdint>

#include "engine/param_table.h"
#include "storage/patch_text.h"

namespace vey {

inline constexpr PatchValues InitPatchValues = {{
    1,  2,  64, 66, 1,  0,  0,  0,  112, 0,      // 0..9
    0,  64, 0,  0,  0,  0,  48, 21, 49,  127,    // 10..19
    0,  64, 64, 0,  0,  0,  49, 127, 49, 64,     // 20..29
    0,  1,  1,  14, 29, 10, 51, 45, 0,   0,      // 30..39
    12, 5,  5,  37, 0,  0,  3,  4,  10,  0,      // 40..49
    64, 64, 64, 72, 50, 64, 105, 1, 1,   0,      // 50..59
    64, 64, 64, 64, 2,  0,  0,  0,  0,   0,      // 60..69
    0,  0,  64, 0,  0,  26, 0,  0,  0,   64,     // 70..79
    64, 64, 0,  64, 64, 24, 45057, 44, 45057, 49,  // 80..89
    64, 0,  0,  2,  16, 0,  3,  1,  64,          // 90..98
}};

inline constexpr const char* kInitPatchName = "INIT";
inline constexpr const char* kInitPatchColor = "blue";

// The Init patch as a record.
inline Patch makeInitPatch() {
  Patch patch;
  patch.name = kInitPatchName;
  patch.color = kInitPatchColor;
  patch.version = kPatchFormatVersion;
  patch.values = InitPatchValues;
  return patch;
}

}  // namespace vey
