// The preset library model the controller owns: the presets root and the factory bank, the catalog a scan
// makes of them (at once, or on one background thread), ZIP archives dropped into the library turned into
// banks, the listing the browser reads, and the two counters that tell everyone else what changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "storage/bank_catalog.h"
#include "storage/data_paths.h"

namespace vey {

inline constexpr std::string_view kUserBankFolderName = "User";

// Serialises the archive conversion of every library in the process, so no archive is converted by two
// scans at once.
std::mutex& libraryScanMutex();

// Names of the archives a conversion step handled, for the notice.
struct ImportedZipNames {
  std::vector<std::string> recycledZipNames;  // converted whole and moved to the Recycle Bin
  std::vector<std::string> deletedZipNames;   // converted whole and deleted
  std::vector<std::string> keptZipNames;      // converted in part: kept, so nothing it holds is lost

  void append(ImportedZipNames&& other);
  void clear();
};

// Converts every ".zip" (any case) in the tree below a folder into a bank folder beside it, then removes the
// archive when all of it arrived. Only archives and folders that really lie inside `root` are touched, the
// walk never enters a folder twice nor goes deeper than kMaxFolderDepth, and an archive is converted at most
// once per process. Stops between entries once `cancel` is true. Callers hold libraryScanMutex.
void autoImportZips(const std::filesystem::path& folder, const std::filesystem::path& root,
                    const RecycleFunction& recycle, ImportedZipNames& names,
                    const std::atomic<bool>* cancel = nullptr);

// Whether a path lies in a root or is the root, both as fs::canonical gives them.
bool isWithin(const std::filesystem::path& canonicalPath, const std::filesystem::path& canonicalRoot);

std::string joinNames(const std::vector<std::string>& names);

// What the scan thread hands over.
struct LibraryScanResult {
  std::int32_t stamp = 0;
  bool complete = false;  // false when the scan failed or was cancelled: nothing to adopt
  BankCatalog catalog;
  ImportedZipNames names;
};

class Library {
public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void setPaths(const std::filesystem::path& presetsRoot, const std::filesystem::path& factory,
                std::string_view build);
  // Creates root/User when the root does not exist; errors are ignored.
  void ensureRoot();
  void scanNow();
  // Starts a background scan unless one is present (running, or finished and not yet collected).
  void startRescan();
  // True when a finished background scan was adopted; a stale or failed one is dropped.
  bool collectRescan();
  bool isScanning() const { return scanThread.joinable(); }
  // Takes banks read from the preset index when nothing is loaded yet; true when taken.
  bool adoptIndexedBanks(std::vector<Bank>&& banks);
  // A change made on this thread to what is on disk (a save, a copy): a background scan started before
  // it is stale, and the catalog changed.
  void localChange();
  // The catalog changed.
  void catalogChanged();

  std::string toJson();
  // The archives converted and the bank deletions that left something, since the last call.
  std::string takeImportNotice();

  std::filesystem::path root;
  std::filesystem::path factoryFolder;
  std::string build;
  BankCatalog catalog;
  bool loaded = false;
  RecycleFunction recycle;
  ImportedZipNames zipNames;
  std::vector<std::string> deleteNotices;  // bank deletions that left something behind, not yet reported
  std::int32_t scansStarted = 0;
  std::int32_t generation = 0;

private:
  void runScan(std::filesystem::path presetsRoot, std::filesystem::path factory, RecycleFunction remove,
               std::int32_t stamp) noexcept;

  std::thread scanThread;
  std::atomic<bool> scanDone{false};
  std::atomic<bool> cancelScan{false};
  LibraryScanResult scanResult;
};

}  // namespace vey
