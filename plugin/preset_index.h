// The preset index "preset_index.bin" in the data root: the library's catalog cached between sessions, so
// banks and slot names show before the first scan ends. The reader trusts nothing and takes all or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/bank_catalog.h"
#include "storage/data_paths.h"

namespace vey {

inline constexpr std::string_view kPresetIndexFileName = "preset_index.bin";
inline constexpr std::string_view kPresetIndexMagic{"VeyTaveloPresetIndex01\0", 23};
inline constexpr std::uint32_t kMaxIndexBanks = 50000;
inline constexpr std::uint32_t kMaxIndexString = 65536;
inline constexpr std::uint64_t kMaxIndexFileSize = 134217728;
inline constexpr std::string_view kRootBankSource = ".";

namespace presetindex {

// At least 5 bytes and ending in ".sy1" in any ASCII case.
bool endsWithSy1(std::string_view text);
// One path element ending in ".sy1" that is a plain file name on every system: no separator, ':', control
// byte or < > " | ? *, no trailing dot or blank, no device name.
bool isPatchFileName(std::string_view text);
// A '/'-separated folder below the presets root whose every element is such a plain name (no "." or "..").
bool isSafeRelativeFolder(std::string_view text);

}  // namespace presetindex

// The bytes of the index for a catalog; false when the catalog cannot be described exactly (a bank outside
// the root, a read-only bank other than the factory folder, a slot file outside its bank, too many banks).
bool encodePresetIndex(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder,
                       const std::vector<Bank>& banks, std::string& bytes);
// The banks of index bytes, every bank folder checked on disk; on false `banks` is left as it was.
bool decodePresetIndex(std::string_view bytes, const std::filesystem::path& presetsRoot,
                       const std::filesystem::path& factoryFolder, std::vector<Bank>& banks);

// Replaces the index in the data root (created when missing); the old file stays on any failure.
bool writePresetIndex(const std::filesystem::path& dataRoot, const std::filesystem::path& presetsRoot,
                      const std::filesystem::path& factoryFolder, const std::vector<Bank>& banks);
bool readPresetIndex(const DataPaths& paths, const std::filesystem::path& presetsRoot,
                     const std::filesystem::path& factoryFolder, std::vector<Bank>& banks);

}  // namespace vey
