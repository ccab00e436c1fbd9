// The preset library model: scans, the background scan thread, archive conversion, listing and notice.
#include "plugin/library.h"

#include <chrono>
#include <set>

#include "platform/platform.h"
#include "plugin/path_import.h"
#include "storage/import.h"
#include "storage/text_encoding.h"

namespace vey {

namespace fs = std::filesystem;

namespace {

// An archive this process converted, as it was on disk then: one that could not be removed afterwards is
// not converted again at every scan, while a new archive dropped under the same name is.
struct ConvertedArchive {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t lastWriteTime = 0;
  // Compares path, then size, then write time, which gives the set its order; the same path with a
  // new size or time is a different key.
  friend auto operator<=>(const ConvertedArchive&, const ConvertedArchive&) = default;
};

// Guarded by libraryScanMutex. Never destroyed: a scan thread may still run while the module unloads.
std::set<ConvertedArchive>& convertedArchives() {
  static auto* archives = new std::set<ConvertedArchive>();
  return *archives;
}

bool hasZipExtension(const fs::path& path) { return asciiLower(pathText(path.extension())) == ".zip"; }

// State shared by one recursive walk. The references belong to the caller and must outlive it;
// cancel may be null, which means the walk cannot be cancelled.
struct ZipWalk {
  fs::path root;  // canonical
  const RecycleFunction& recycle;
  ImportedZipNames& names;
  const std::atomic<bool>* cancel;
  std::set<platform::FileId> visited;

  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  // Compares resolved paths, so a link is judged by where it leads. A path that cannot be resolved
  // counts as outside.
  bool inside(const fs::path& path) const {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return !ec && isWithin(real, root);
  }
};

void convertArchive(ZipWalk& walk, const fs::path& folder, const DirectoryEntry& entry) {
  std::error_code ec;
  const fs::path real = fs::canonical(entry.path, ec);
  if (ec || !isWithin(real, walk.root)) return;
  const auto st = platform::fileStat(real);
  if (!st || !st->regular) return;
  // Taken before the conversion, so the key describes the archive as it was read.
  ConvertedArchive key{pathText(real), st->size, st->lastWriteTime};
  if (key.path.empty() || convertedArchives().count(key) != 0) return;
  // Folder "Pack.zip" becomes a bank folder "Pack" beside it, under a name uniqueFilePath picks;
  // an empty result means no name was found and the archive is left alone.
  const fs::path target = uniqueFilePath(folder / pathFromText(sanitizeName(fileStem(entry.name))));
  if (target.empty()) return;
  const ImportResult result = importZipFile(entry.path, {}, target);
  // An archive that yielded no patch is neither recorded nor removed, so the next scan tries it
  // again.
  if (result.written == 0) return;
  // Recorded before the removal below is tried, because that removal can fail and leave the file
  // where the next scan finds it.
  convertedArchives().insert(std::move(key));
  std::string name = replaceInvalidUtf8(entry.name, '?');
  // Patches that did not arrive still live only in the archive.
  if (!result.complete()) {
    walk.names.keptZipNames.push_back(std::move(name));
    return;
  }
  // With no recycle function set, or when it reports failure, the archive is deleted outright
  // instead.
  if (walk.recycle && walk.recycle(entry.path))
    walk.names.recycledZipNames.push_back(std::move(name));
  else if (fs::remove(entry.path, ec) && !ec)
    walk.names.deletedZipNames.push_back(std::move(name));
}

void walkZips(ZipWalk& walk, const fs::path& folder, int depth) {
  for (const DirectoryEntry& entry : listDirectory(folder)) {
    if (walk.cancelled()) return;
    if (isDirectoryEntry(entry)) {
      // The start folder has depth 0, so folders at depth kMaxFolderDepth are still searched and
      // deeper ones are skipped.
      if (depth + 1 > kMaxFolderDepth) continue;
      const auto id = platform::fileIdentity(entry.path);
      // Stops link cycles and second visits by another path. A folder without an identity is still
      // entered; the depth limit bounds that case.
      if (id && !walk.visited.insert(*id).second) continue;
      // A link out of the library leads to archives that are not the library's to convert or remove.
      if (!walk.inside(entry.path)) continue;
      walkZips(walk, entry.path, depth + 1);
    } else if (hasZipExtension(entry.path)) {
      convertArchive(walk, folder, entry);
    }
  }
}

// The lock of the conversion step, given up when the scan is cancelled while another scan holds it.
bool lockUnlessCancelled(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& cancel) {
  // Polls rather than blocks: the Library destructor joins the scan thread, and a blocking lock
  // would make it wait for another instance's whole conversion. A free lock is taken even when
  // cancel is already set; the walk then stops at its first entry.
  while (!lock.try_lock()) {
    if (cancel.load(std::memory_order_relaxed)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void appendAll(std::vector<std::string>& to, std::vector<std::string>&& from) {
  for (std::string& s : from) to.push_back(std::move(s));
  from.clear();
}

}  // namespace

bool isWithin(const fs::path& canonicalPath, const fs::path& canonicalRoot) {
  // For root /a/b, /a/b/c gives "c" and the root itself gives ".", both inside; /a/x gives "../x",
  // outside. An empty result means no relative path exists, as between two Windows drives.
  const fs::path rel = canonicalPath.lexically_relative(canonicalRoot);
  return !rel.empty() && *rel.begin() != "..";
}

std::mutex& libraryScanMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

void ImportedZipNames::append(ImportedZipNames&& other) {
  appendAll(recycledZipNames, std::move(other.recycledZipNames));
  appendAll(deletedZipNames, std::move(other.deletedZipNames));
  appendAll(keptZipNames, std::move(other.keptZipNames));
}

void ImportedZipNames::clear() {
  recycledZipNames.clear();
  deletedZipNames.clear();
  keptZipNames.clear();
}

void autoImportZips(const fs::path& folder, const fs::path& root, const RecycleFunction& recycle,
                    ImportedZipNames& names, const std::atomic<bool>* cancel) {
  try {
    std::error_code ec;
    ZipWalk walk{fs::canonical(root, ec), recycle, names, cancel, {}};
    if (ec || !walk.inside(folder)) return;
    // Marks the start folder as visited, so a link further down that leads back to it is not
    // followed.
    if (const auto id = platform::fileIdentity(folder)) walk.visited.insert(*id);
    walkZips(walk, folder, 0);
  } catch (...) {
    // Whatever was converted so far stays converted and reported.
  }
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

Library::~Library() {
  // Closing a project must not wait for a long scan whose result nobody will read.
  cancelScan.store(true);
  // The thread runs a member function on this object, so it must end before the members go;
  // destroying a joinable std::thread would also terminate the process.
  if (scanThread.joinable()) scanThread.join();
}

void Library::setPaths(const fs::path& presetsRoot, const fs::path& factory, std::string_view buildText) {
  root = presetsRoot;
  factoryFolder = factory;
  build = std::string(buildText);
  // Must come before the starter install, which does nothing when the root folder does not exist.
  ensureRoot();
  if (!factoryFolder.empty())
    installStarterBanks(root, factoryFolder.parent_path() / std::string(kStarterBanksFolderName), build);
}

void Library::ensureRoot() {
  if (root.empty()) return;
  std::error_code ec;
  const fs::file_status st = fs::status(root, ec);
  if (!ec && fs::exists(st)) return;
  // Creates the root along the way. An existing root without this subfolder is left as it is.
  fs::create_directories(root / fs::path(std::string(kUserBankFolderName)), ec);
}

void Library::scanNow() {
  ensureRoot();
  // Makes any background scan already running stale, so collectRescan cannot replace this newer
  // result with an older one.
  ++scansStarted;
  try {
    {
      std::lock_guard lock(libraryScanMutex());
      autoImportZips(root, root, recycle, zipNames);
    }
    // Built aside and moved in afterwards, so an exception during the rebuild leaves the current
    // catalog intact.
    BankCatalog fresh;
    fresh.rebuild(root, factoryFolder);
    catalog.banks = std::move(fresh.banks);
    catalog.stopAtFirstProgram = fresh.stopAtFirstProgram;
    catalog.foundProgram = fresh.foundProgram;
    loaded = true;
    catalogChanged();
  } catch (...) {
    // Out of memory: the catalog stays as it was.
  }
}

void Library::startRescan() {
  // A finished scan also stays joinable until collectRescan joins it, so its result is never
  // overwritten before it is collected.
  if (scanThread.joinable()) return;
  ensureRoot();
  scanDone.store(false);
  cancelScan.store(false);
  try {
    // std::thread copies these arguments, so the scan keeps working on its own paths and recycle
    // function if the members change meanwhile.
    scanThread = std::thread(&Library::runScan, this, root, factoryFolder, recycle, scansStarted);
  } catch (...) {
    // No thread, no scan: the next start tries again.
  }
}

void Library::runScan(fs::path presetsRoot, fs::path factory, RecycleFunction remove, std::int32_t stamp) noexcept {
  LibraryScanResult result;
  result.stamp = stamp;
  try {
    {
      std::unique_lock lock(libraryScanMutex(), std::defer_lock);
      if (lockUnlessCancelled(lock, cancelScan)) autoImportZips(presetsRoot, presetsRoot, remove, result.names, &cancelScan);
    }
    result.catalog.cancel = &cancelScan;
    result.catalog.rebuild(presetsRoot, factory);
    result.catalog.cancel = nullptr;
    // Read after the rebuild, so a cancellation that arrived during it marks the possibly partial
    // catalog as not to be adopted.
    result.complete = !cancelScan.load();
  } catch (...) {
    result.catalog.banks.clear();
    result.complete = false;
  }
  scanResult = std::move(result);
  // Must follow the write to scanResult: the release store pairs with the acquire load in
  // collectRescan, which makes the whole result visible there.
  scanDone.store(true, std::memory_order_release);
}

bool Library::collectRescan() {
  if (!scanThread.joinable() || !scanDone.load(std::memory_order_acquire)) return false;
  scanThread.join();
  // Archives a stale scan converted are still reported.
  zipNames.append(std::move(scanResult.names));
  // A scan started at scansStarted 3 carries stamp 3; if localChange or scanNow has since raised
  // the counter to 4, its catalog is dropped.
  const bool adopted = scanResult.complete && scanResult.stamp == scansStarted;
  if (adopted) {
    catalog.banks = std::move(scanResult.catalog.banks);
    catalog.stopAtFirstProgram = scanResult.catalog.stopAtFirstProgram;
    catalog.foundProgram = scanResult.catalog.foundProgram;
    loaded = true;
    catalogChanged();
  }
  scanResult = LibraryScanResult{};
  return adopted;
}

// Gives way to any catalog already loaded. It leaves scansStarted alone, so a background scan in
// progress can still replace these banks.
bool Library::adoptIndexedBanks(std::vector<Bank>&& banks) {
  if (loaded) return false;
  catalog.banks = std::move(banks);
  catalog.stopAtFirstProgram = false;
  catalog.foundProgram = false;
  loaded = true;
  catalogChanged();
  return true;
}

void Library::localChange() {
  ++scansStarted;
  catalogChanged();
}

void Library::catalogChanged() { ++generation; }

std::string Library::toJson() {
  // The first listing scans on the calling thread if neither a scan nor the index has supplied
  // banks yet.
  if (!loaded) scanNow();
  std::string out = "{\"root\":" + jsonQuote(pathText(root), JsonQuoteRule::kBlankControls) + ",\"banks\":[";
  bool firstBank = true;
  for (const Bank& bank : catalog.banks) {
    if (!firstBank) out += ',';
    firstBank = false;
    out += "{\"name\":" + jsonQuote(bank.name, JsonQuoteRule::kBlankControls) +
           ",\"source\":" + jsonQuote(bank.folder, JsonQuoteRule::kBlankControls) +
           ",\"readOnly\":" + (bank.readOnly ? "true" : "false") + ",\"slots\":[";
    for (std::size_t i = 0; i < bank.slots.size(); ++i) {
      if (i > 0) out += ',';
      // An empty slot is written as "" rather than skipped, so the position in the array stays the
      // slot number.
      out += jsonQuote(bank.slots[i].file.empty() ? std::string_view() : bank.slots[i].name, JsonQuoteRule::kBlankControls);
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

std::string Library::takeImportNotice() {
  std::string text;
  // Adds one group, such as "a.zip, b.zip imported (zip removed)", with "; " between groups; an
  // empty list adds nothing.
  auto add = [&text](const std::vector<std::string>& names, std::string_view what) {
    if (names.empty()) return;
    if (!text.empty()) text += "; ";
    text += joinNames(names);
    text += what;
  };
  add(zipNames.recycledZipNames, " imported and moved to the Recycle Bin");
  add(zipNames.deletedZipNames, " imported (zip removed)");
  add(zipNames.keptZipNames, " partly imported (zip kept)");
  // Emptied once reported, so the next call returns just what has happened since.
  zipNames.clear();
  for (const std::string& notice : deleteNotices) {
    if (!text.empty()) text += "; ";
    text += notice;
  }
  deleteNotices.clear();
  return text;
}

}  // namespace vey
