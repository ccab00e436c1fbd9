// Patch files named by UTF-8 path text.
#include "plugin/patch_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "storage/text_encoding.h"

namespace vey {

std::string sanitizePatchName(std::string_view name) {
  std::string out(name);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
  return out;
}

std::optional<Patch> readPatchFromFile(std::string_view pathText) {
  std::filesystem::path path;
  if (pathText.empty() || !platform::pathFromUtf8(pathText, path)) return std::nullopt;
  std::string bytes;
  if (readFileCapped(path, kMaxPatchFileBytes, bytes) != ReadStatus::Ok) return std::nullopt;
  PatchTextInfo info;
  Patch patch = parsePatchText(bytes, &info);
  // Applying a file that holds no patch would throw away the sound being edited for nothing.
  if (!info.versionFound && !info.colorFound && info.valueLines == 0) return std::nullopt;
  patch.name = normalizeToUtf8(patch.name);
  return patch;
}

bool writePatchToFile(std::string_view pathText, const Patch& patch, TemporaryWriter writeTemporary) {
  std::filesystem::path path;
  if (pathText.empty() || !platform::pathFromUtf8(pathText, path)) return false;
  return saveUserFile(path, formatPatchText(patch), writeTemporary);
}

}  // namespace vey
