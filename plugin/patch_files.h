// `.sy1` patch files named by the editor with UTF-8 path text: reading one into a patch record, and
// saving one so that a failed save never costs the user the file they had. Also the rule that keeps a
// patch name on one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/file_io.h"
#include "storage/patch_text.h"

namespace vey {

// The name with CR, LF and NUL as blanks: a name is one line of a patch file and of the state blob.
std::string sanitizePatchName(std::string_view name);

// The patch in the file, its name normalised to UTF-8. Nothing when the path text does not convert,
// the file cannot be read or is larger than kMaxPatchFileBytes, or the text is no patch at all: no
// "ver=" line, no "color=" line and no parameter line (an empty file, a picture).
std::optional<Patch> readPatchFromFile(std::string_view pathText);

// Saves the patch's text through a temporary file beside the target (see saveUserFile).
bool writePatchToFile(std::string_view pathText, const Patch& patch,
                      TemporaryWriter writeTemporary = platform::writeNewFile);

}  // namespace vey
