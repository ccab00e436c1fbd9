// Small helpers for the library, program bank and preset index tests: patch file text and a probe for
// whether this system makes usable folder links.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/patch_text.h"
#include "tests/storage/temp_folder.h"

namespace vey::test {

// A patch file named `name`, every other value the table default but oscillator mix `oscMix` when given.
inline std::string patchFile(std::string_view name, int oscMix = -1) {
  Patch p;
  p.name = std::string(name);
  if (oscMix >= 0) p.values[tv::param::kOscMix] = oscMix;
  return formatPatchText(p);
}

inline bool hasFolderLinks(const TempFolder& tmp) {
  std::error_code ec;
  tmp.mkdir("probe-target");
  std::filesystem::create_directory_symlink(tmp.path() / "probe-target", tmp.path() / "probe-link", ec);
  const bool ok = !ec && std::filesystem::is_directory(tmp.path() / "probe-link");
  std::filesystem::remove(tmp.path() / "probe-link", ec);
  return ok;
}

}  // namespace vey::test
