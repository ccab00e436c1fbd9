// Import of loose patches, folders and ZIP archives (nested too) into bank folders below a target: first
// everything is collected into ImportEntry records under caps, then written with safe, non-clashing names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vey {

struct ImportEntry {
  std::vector<std::string> folders;  // folder chain below the target, outermost first, as found
  std::string fileName;              // as found
  std::string bytes;                 // the file's content, unchanged
};

inline constexpr std::size_t kImportMaxEntries = 10000;
inline constexpr std::uint64_t kImportMaxBytes = 256u << 20;
// Declared sizes of every extraction tried, nested archives included: bounds the time a bomb can cost.
inline constexpr std::uint64_t kImportMaxExpandBytes = 1u << 30;
// Archives inside the imported one are read this deep (depth 0 is the archive itself).
inline constexpr int kImportMaxZipDepth = 3;
// Archives opened inside archives in one run: each open walks a directory and copies the archive, so
// records fanning out to one nested archive cost bounded time even when they declare no size.
inline constexpr std::size_t kImportMaxNestedArchives = 4096;
inline constexpr std::string_view kFallbackBankName = "Bank";

enum class ImportCap { None, Entries, Bytes, Expansion, FolderDepth, NestedArchives };

// What one import run has used and where a cap stopped it.
struct ImportBudget {
  std::size_t entries = 0;
  std::uint64_t bytes = 0;
  std::uint64_t expanded = 0;
  std::size_t nestedArchives = 0;
  std::size_t unreadable = 0;       // files, entries, folders and directories that could not be read
  std::string firstProblem;         // what the first of them was and where
  ImportCap stoppedBy = ImportCap::None;
  std::string stoppedAt;            // path text of the folder or the archive chain where it stopped
  std::set<platform::FileId> visited;

  bool stopped() const { return stoppedBy != ImportCap::None; }
  void stop(ImportCap cap, std::string where);
  // Counts something that could not be read; the first one is kept as the reason.
  void fail(std::string_view where, std::string_view reason);
  // Takes one collected file of n bytes; false (and stopped) when a cap would be passed.
  bool take(std::uint64_t n, std::string_view where);
};

struct ImportWriteResult {
  int written = 0;
  int failed = 0;  // patch entries that could not be written
};

struct ImportResult {
  int written = 0;
  int failed = 0;  // unreadable plus unwritten patch entries
  ImportCap stoppedBy = ImportCap::None;
  std::string stoppedAt;
  std::string problem;  // the first failure read from the source, with its place; empty when none
  // A source may be removed only when everything in it arrived.
  bool complete() const { return failed == 0 && stoppedBy == ImportCap::None; }
};

// A name safe for a file or folder on Windows: separators, ':', control bytes and < > " | ? * become '-',
// leading dots and blanks and trailing dots and blanks go, device names get a leading '-', "" is "Bank".
std::string sanitizeName(std::string_view text);
// Whether Windows would open a device for this file or folder name ("nul", "COM1.sy1", "aux .txt").
bool isReservedDeviceName(std::string_view name);
// The name, or "name 2", "name 3", ...: the first whose safe, lower-cased form is not in use.
std::string uniqueSiblingName(const std::vector<std::string>& namesInUse, const std::string& name);
// The safe, lower-cased form names are compared in.
std::string siblingKey(std::string_view name);
std::filesystem::path uniqueFilePath(const std::filesystem::path& path);
bool isPatchOrZipName(std::string_view name);
std::string fileStem(std::string_view fileName);
std::vector<std::filesystem::path> listDirectoryPaths(const std::filesystem::path& folder);

void collectImportEntries(const std::filesystem::path& folder, const std::vector<std::string>& chain,
                          std::vector<ImportEntry>& out, std::vector<std::string>* namesInUse,
                          ImportBudget& budget, int depth = 0);
// False when the bytes are no archive it can open; entries it cannot read count in the budget.
bool expandZipBank(std::string_view bytes, const std::vector<std::string>& chain, std::vector<ImportEntry>& out,
                   int depth, ImportBudget& budget);
ImportWriteResult writeImportEntries(const std::vector<ImportEntry>& entries, const std::filesystem::path& target);
ImportResult importFolderTree(const std::filesystem::path& source, const std::filesystem::path& target);
// One archive file into folders below the target (the archive's own name is the caller's choice of chain).
// A file that cannot be read or opened as an archive gives an empty result: no patch, none lost.
ImportResult importZipFile(const std::filesystem::path& archive, const std::vector<std::string>& chain,
                           const std::filesystem::path& target);

}  // namespace vey
