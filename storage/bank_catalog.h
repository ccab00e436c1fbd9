// Bank folders: directory listings, the process-wide patch-name cache, slot assignment, the walk of the
// library tree into a flat list of banks, slot loading, the initial program and bank ids.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/file_io.h"
#include "storage/patch_text.h"
#include "storage/program_location.h"

namespace vey {

inline constexpr int kSlotsPerBank = kBankSlotCount;
// Folder walks that follow links stop this deep, and never enter a folder twice.
inline constexpr int kMaxFolderDepth = 32;
inline constexpr std::string_view kBankNameSeparator = " / ";

struct BankSlot {
  std::string name;  // the patch name: the file's first line as UTF-8
  std::string file;  // path text of the slot's file; empty = empty slot
};

struct Bank {
  std::string name;
  std::string folder;  // path text
  std::array<BankSlot, kSlotsPerBank> slots;
  bool readOnly = false;
};

struct DirectoryEntry {
  std::filesystem::path path;
  std::string name;  // the file name as path text
  std::filesystem::file_type type = std::filesystem::file_type::unknown;  // links not followed
};
using DirectoryListing = std::vector<DirectoryEntry>;

// Entries sorted by ASCII-lower-cased name (ties by the bytes themselves, so the order never varies);
// names beginning with '.', "__MACOSX" and names without path text are left out. Empty when unreadable.
DirectoryListing listDirectory(const std::filesystem::path& folder);
// The same, saying why a folder could not be listed (missing, no access, an error part-way).
DirectoryListing listDirectory(const std::filesystem::path& folder, std::error_code& error);
bool isPatchFileName(std::string_view name);
bool isPatchFileEntry(const DirectoryEntry& entry);
// Whether an entry is a folder, following links and junctions.
bool isDirectoryEntry(const DirectoryEntry& entry);

struct PatchNameCacheEntry {
  std::uint64_t size = 0;
  std::int64_t lastWriteTime = 0;
  std::string name;
};

// Patch names by path text, size and last-write time, shared by every instance in the process.
class PatchNameCache {
public:
  static PatchNameCache& instance();
  // The patch name of a regular file of at most kMaxPatchFileBytes; false when it cannot be read.
  bool readName(const DirectoryEntry& entry, std::string& name);
  void forget(const std::filesystem::path& path);
  std::size_t size() const;

private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, PatchNameCacheEntry> entries_;
};

struct SlotCandidate {
  std::string fileName;
  BankSlot slot;
};
bool slotCandidateLess(const SlotCandidate& a, const SlotCandidate& b);
// Numbered names ("001 x.sy1") take their slot first, the rest fill the gaps in sorted order.
void assignSlots(Bank& bank, std::vector<SlotCandidate> candidates);

struct BankCatalog {
  std::vector<Bank> banks;
  bool stopAtFirstProgram = false;
  bool foundProgram = false;
  // When set and true, a walk in progress stops at the next directory entry (a scan that nobody waits for).
  const std::atomic<bool>* cancel = nullptr;

  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

  void addFolderBank(const std::filesystem::path& folder, const std::string& name, const DirectoryListing& listing);
  void scanBankTree(const std::filesystem::path& folder, const DirectoryListing& listing, const std::string& prefix,
                    bool top);
  void addBankTree(const std::filesystem::path& folder, const std::string& prefix, bool top);
  void addFactoryBank(const std::filesystem::path& factoryFolder);
  void scanForFirstProgram(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder);
  // The full library scan: the factory bank, then the tree below the presets root.
  void rebuild(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder);
  // One bank from one folder, under its own folder name.
  void loadFolder(const std::filesystem::path& folder);
  bool loadSlotPatch(std::size_t bankIndex, int slot, Patch& patch) const;
  // The index of the bank a bank id names (the read-only bank for ":factory"); -1 when none or unsafe.
  int findBank(const std::filesystem::path& presetsRoot, std::string_view bankId) const;
};

bool findInitialProgram(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder,
                        Patch& patch, ProgramLocation& location);

// A regular file of at most maxBytes, read whole.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::uint64_t maxBytes = kMaxArchiveBytes);

// The one text form of a bank folder, shared by the scan, the preset index, bank ids and new banks, so one
// folder never has two spellings: lexically normal (every separator the system's own) and without a
// trailing separator.
std::string folderText(const std::filesystem::path& folder);

// The bank id of a folder: relative to the root with '/' separators, "" for the root itself. A folder not
// below the root gives an id beginning with "..", which bankFolderForId refuses.
std::string bankIdForFolder(const std::filesystem::path& presetsRoot, std::string_view folderText);
// The folder (path text) of a bank id below the root; empty for an id that would lead anywhere else.
std::string bankFolderForId(const std::filesystem::path& presetsRoot, std::string_view bankId);

}  // namespace vey
