// Data locations (portable folder beside the bundle, or per-user folders), the factory bank folder, path text
// as UTF-8, and removal to the Recycle Bin.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vey {

struct DataPaths {
  std::filesystem::path dataRoot;         // settings, MIDI-learn map, preset index, themes
  std::filesystem::path presetsRoot;      // the user bank library
  std::filesystem::path appDataFolder;    // per-user candidate, kept in portable mode too
  std::filesystem::path documentsFolder;  // per-user candidate, kept in portable mode too
  bool portable = false;
};

// Moves a file or folder to the Recycle Bin; true only when it went there.
using RecycleFunction = std::function<bool(const std::filesystem::path&)>;

inline constexpr std::string_view kPortableFolderName = "Tavelo_Data";
inline constexpr std::string_view kPortablePresetsName = "Presets";
inline constexpr std::string_view kUserSubPath = "Vey Music/Vey Tavelo";
inline constexpr std::string_view kMidiMappingsFileName = "midi_mappings.json";
inline constexpr std::string_view kFactoryBankName = "Tavelo Factory";

// Path text: a path as UTF-8 and back. Empty text or an empty path on a failed conversion.
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view text);

std::filesystem::path modulePath();
std::filesystem::path defaultDataFolder();
std::filesystem::path defaultPresetsFolder();

// The bundle folder ("….vst3") holding a module: the module's folder and its seven nearest ancestors are
// tested, then the module file itself. Empty when none matches.
std::filesystem::path bundleRoot(const std::filesystem::path& module);
std::filesystem::path bundleRoot();

DataPaths makeDataPaths(const std::filesystem::path& bundleParent, const std::filesystem::path& appDataCandidate,
                        const std::filesystem::path& documentsCandidate);
// Computed afresh on every call, so a portable folder made while running takes effect at once.
DataPaths getDataPaths();

std::filesystem::path factoryBankFolder(const std::filesystem::path& bundle);
std::filesystem::path factoryBankFolder();

// The MIDI-learn file in a data root; empty (nothing to read or write) without a data root.
std::filesystem::path midiMappingsPath(const std::filesystem::path& dataRoot);
std::filesystem::path midiMappingsPath();

bool isRecycleBinAvailable(const std::filesystem::path& path);
bool moveToRecycleBin(const std::filesystem::path& path);

}  // namespace vey
