// Data locations, path text and the Recycle Bin.
#include "storage/data_paths.h"

#include "platform/platform.h"
#include "storage/text_encoding.h"

namespace vey {

namespace fs = std::filesystem;

std::string pathText(const fs::path& path) {
  std::string text;
  if (!platform::pathToUtf8(path, text)) return {};
  return text;
}

fs::path pathFromText(std::string_view text) {
  fs::path path;
  if (!platform::pathFromUtf8(text, path)) return {};
  return path;
}

fs::path modulePath() { return platform::modulePath(); }

namespace {

fs::path userFolder(platform::KnownFolder folder) {
  fs::path known = platform::knownFolderPath(folder);
  if (known.empty()) return {};
  return known / fs::path(std::string(kUserSubPath));
}

// ASCII case-insensitive test of a path's extension, on the native characters of either build.
bool hasExtension(const fs::path& path, std::string_view wanted) {
  const auto ext = path.extension().native();
  if (ext.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    auto c = asciiLower(ext[i]);
    if (c != static_cast<decltype(c)>(static_cast<unsigned char>(wanted[i]))) return false;
  }
  return true;
}

constexpr std::string_view kBundleExtension = ".vst3";
constexpr int kBundleSearchDepth = 8;

}  // namespace

fs::path defaultDataFolder() { return userFolder(platform::KnownFolder::RoamingAppData); }
fs::path defaultPresetsFolder() { return userFolder(platform::KnownFolder::Documents); }

fs::path bundleRoot(const fs::path& module) {
  if (module.empty()) return {};
  fs::path folder = module.parent_path();
  for (int i = 0; i < kBundleSearchDepth && !folder.empty(); ++i) {
    if (hasExtension(folder, kBundleExtension)) return folder;
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = std::move(parent);
  }
  // A plug-in shipped as a single file is its own bundle.
  if (hasExtension(module, kBundleExtension)) return module;
  return {};
}

fs::path bundleRoot() { return bundleRoot(modulePath()); }

DataPaths makeDataPaths(const fs::path& bundleParent, const fs::path& appDataCandidate,
                        const fs::path& documentsCandidate) {
  DataPaths paths;
  paths.dataRoot = appDataCandidate;
  paths.appDataFolder = appDataCandidate;
  paths.presetsRoot = documentsCandidate;
  paths.documentsFolder = documentsCandidate;
  if (bundleParent.empty()) return paths;
  const fs::path portableFolder = bundleParent / fs::path(std::string(kPortableFolderName));
  std::error_code ec;
  // Status follows links, so a link or junction to a folder switches to portable mode as well.
  if (fs::is_directory(fs::status(portableFolder, ec))) {
    paths.dataRoot = portableFolder;
    paths.presetsRoot = portableFolder / fs::path(std::string(kPortablePresetsName));
    paths.portable = true;
  }
  return paths;
}

DataPaths getDataPaths() {
  const fs::path root = bundleRoot();
  const fs::path parent = root.empty() ? fs::path() : root.parent_path();
  return makeDataPaths(parent, defaultDataFolder(), defaultPresetsFolder());
}

fs::path factoryBankFolder(const fs::path& bundle) {
  if (bundle.empty()) return {};
  return bundle / "Contents" / "Resources" / fs::path(std::string(kFactoryBankName));
}

fs::path factoryBankFolder() { return factoryBankFolder(bundleRoot()); }

fs::path midiMappingsPath(const fs::path& dataRoot) {
  // Without a data root there is no place for the file; a bare name would land in the host's working folder.
  if (dataRoot.empty()) return {};
  return dataRoot / fs::path(std::string(kMidiMappingsFileName));
}

fs::path midiMappingsPath() { return midiMappingsPath(getDataPaths().dataRoot); }

namespace {

// "X:\" for a path on a drive letter; empty for anything else (relative paths, shares, device paths).
fs::path driveRoot(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return {};
  const auto name = path.root_name().native();
  if (name.size() != 2 || name[1] != ':') return {};
  const auto letter = name[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return {};
  fs::path root = path.root_name();
  root += fs::path::preferred_separator;
  return root;
}

}  // namespace

bool isRecycleBinAvailable(const fs::path& path) {
  const fs::path root = driveRoot(path);
  if (root.empty()) return false;
  if (platform::driveType(root) != platform::DriveType::Fixed) return false;
  return platform::recycleBinItemCount(root).has_value();
}

bool moveToRecycleBin(const fs::path& path) {
  if (!isRecycleBinAvailable(path)) return false;
  // The shell takes only backslashes, and reads '*' and '?' as wildcards.
  fs::path target = path.lexically_normal();
  target.make_preferred();
  if (!target.has_filename()) target = target.parent_path();
  const auto& native = target.native();
  for (auto c : native)
    if (c == '*' || c == '?') return false;
  if (target == target.root_path()) return false;
  std::error_code ec;
  if (fs::symlink_status(target, ec).type() == fs::file_type::not_found || ec) return false;
  const fs::path root = driveRoot(target);
  const auto before = platform::recycleBinItemCount(root);
  if (!before) return false;
  if (!platform::shellDeleteToRecycleBin(target)) return false;
  // The shell deletes for good what the bin cannot take and still reports success: only an item that left
  // its place and showed up in the bin counts as moved.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
  const auto after = platform::recycleBinItemCount(root);
  return after && *after > *before;
}

}  // namespace vey
