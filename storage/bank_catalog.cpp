// Bank folders and the library catalog.
#include "storage/bank_catalog.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/platform.h"
#include "storage/data_paths.h"
#include "storage/text_encoding.h"

namespace vey {

namespace fs = std::filesystem;

namespace {

// Turns folders of patch files into banks of numbered slots and translates between bank folders
// and the ids stored for them. Listings are sorted first, then each patch file's name is read
// through a process-wide cache, and assignSlots gives the files their places. rebuild walks the
// factory folder and the whole presets tree, scanForFirstProgram stops the same walk at the first
// bank with a program, and loadFolder reads a single folder. The slots keep only a name and a file
// path; loadSlotPatch reads the patch itself later. Folders are compared as text, so they all have
// to pass through folderText.
constexpr std::string_view kSkippedFolderName = "__MACOSX";

// Byte-wise comparison of ASCII-lower-cased names, unsigned, a prefix first; ties broken by the raw bytes
// so that names differing only in case always come in the same order.
bool foldedLess(std::string_view a, std::string_view b) {
  // Folding changes the order of punctuation too: "a_" comes before "aB", since '_' is 95 and 'b'
  // is 98, although a raw 'B' is 66.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(asciiLower(a[i]));
    const auto y = static_cast<unsigned char>(asciiLower(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Visited folders of one walk, by identity on disk, so a link to an ancestor ends the walk there.
struct WalkGuard {
  std::set<platform::FileId> visited;
  bool enter(const fs::path& folder) {
    const auto id = platform::fileIdentity(folder);
    // A folder whose identity can't be read is still entered; the depth limit in scanTree then
    // ends a loop of links. A folder reached by two ways is entered only the first time.
    return !id || visited.insert(*id).second;
  }
};

// Cache keys use one separator, so a path spelled with '/' finds the entry the listing stored.
std::string cacheKey(const fs::path& path) {
  fs::path p = path;
  p.make_preferred();
  return pathText(p);
}

bool isFolderFollowingLinks(const fs::path& path) {
  std::error_code ec;
  // On an error status gives a type that is no directory, so a missing or unreadable path counts
  // as no folder.
  return fs::is_directory(fs::status(path, ec));
}

void scanTree(BankCatalog& catalog, const fs::path& folder, const DirectoryListing& listing,
              const std::string& prefix, bool top, WalkGuard& guard, int depth);

// The entry's own type, links not followed. Where the listing itself tells the type, no further query is
// made: one query per file less is most of a rescan of an unchanged library.
fs::file_type entryType(const fs::directory_entry& entry) {
  std::error_code ec;
#ifndef _WIN32
  // Links are asked for first, because is_directory follows them and would report a link to a
  // folder as a plain folder.
  if (entry.is_symlink(ec)) return fs::file_type::symlink;
  if (!ec && entry.is_directory(ec)) return fs::file_type::directory;
  if (!ec && entry.is_regular_file(ec)) return fs::file_type::regular;
  // A failed query above is forgotten and the type asked for once more, this time directly from
  // the link or file itself.
  ec.clear();
#endif
  return entry.symlink_status(ec).type();
}

}  // namespace

DirectoryListing listDirectory(const fs::path& folder) {
  std::error_code ec;
  return listDirectory(folder, ec);
}

DirectoryListing listDirectory(const fs::path& folder, std::error_code& ec) {
  DirectoryListing listing;
  ec.clear();
  fs::directory_iterator it(folder, ec);
  if (ec) return listing;
  // increment reports a failure through ec and moves the iterator to the end, so the loop stops
  // without throwing.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    DirectoryEntry entry;
    entry.path = it->path();
    entry.name = pathText(entry.path.filename());
    if (entry.name.empty() || entry.name[0] == '.' || entry.name == kSkippedFolderName) continue;
    entry.type = entryType(*it);
    listing.push_back(std::move(entry));
  }
  // A listing that broke off half-way is dropped whole; a partial one would shift files into other
  // slots.
  if (ec) listing.clear();
  // The file system gives entries in no fixed order. Sorting makes the order of banks and the
  // filling of slots the same on each scan.
  std::sort(listing.begin(), listing.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return foldedLess(a.name, b.name); });
  return listing;
}

bool isPatchFileName(std::string_view name) {
  // At least one character has to stand before the extension: "a.SY1" passes, ".sy1" alone does
  // not.
  if (name.size() < 5) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && asciiLower(ext[1]) == 's' && asciiLower(ext[2]) == 'y' && ext[3] == '1';
}

bool isPatchFileEntry(const DirectoryEntry& entry) {
  // A link passes on its name alone; readName later refuses whatever is not a regular file.
  return entry.type != fs::file_type::directory && isPatchFileName(entry.name);
}

bool isDirectoryEntry(const DirectoryEntry& entry) {
  switch (entry.type) {
    case fs::file_type::directory: return true;
    case fs::file_type::regular: return false;
    // Links and entries whose type could not be told cost one more query, which looks at the
    // link's target.
    default: return isFolderFollowingLinks(entry.path);
  }
}

PatchNameCache& PatchNameCache::instance() {
  // Never destroyed: a scan thread may still use it while the module unloads.
  static PatchNameCache* cache = new PatchNameCache();
  return *cache;
}

// Gives the first line of a patch file as its display name, from the cache when size and write
// time are unchanged. On false, name keeps its old value and the caller leaves the file out.
bool PatchNameCache::readName(const DirectoryEntry& entry, std::string& name) {
  try {
    // One query per file: a rescan of an unchanged library reads no patch file again.
    const auto st = platform::fileStat(entry.path);
    if (!st || !st->regular || st->size > kMaxPatchFileBytes) return false;
    const std::uint64_t size = st->size;
    const std::int64_t stamp = st->lastWriteTime;
    const std::string key = cacheKey(entry.path);
    if (key.empty()) return false;
    {
      // The lock covers the lookup only, so other threads don't wait while this one reads from
      // disk. Two threads may then read the same file, and the later one replaces the entry.
      std::lock_guard lock(mutex_);
      auto it = entries_.find(key);
      if (it != entries_.end() && it->second.size == size && it->second.lastWriteTime == stamp) {
        name = it->second.name;
        return true;
      }
    }
    std::ifstream in(entry.path, std::ios::binary);
    if (!in) return false;
    std::string line;
    char buffer[4096];
    // Only as many blocks are read as the first line needs. A short last block still counts
    // through gcount, and the read after it returns 0 and ends the loop.
    while (line.size() < kMaxPatchFileBytes) {
      in.read(buffer, sizeof buffer);
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      const std::string_view chunk(buffer, static_cast<std::size_t>(got));
      const std::size_t lf = chunk.find('\n');
      // Without a line feed lf is npos, and substr then gives the whole block.
      line.append(chunk.substr(0, lf));
      if (lf != std::string_view::npos) break;
    }
    if (in.bad()) return false;
    // The last block can carry the line up to 4095 bytes past the cap, as the size is tested
    // before each read.
    if (line.size() > kMaxPatchFileBytes) line.resize(kMaxPatchFileBytes);
    // Cutting at the first CR handles CR LF endings and files that end their lines with CR alone.
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos) line.resize(cr);
    std::string normalized = normalizeToUtf8(line);
    {
      std::lock_guard lock(mutex_);
      // The size and time were taken before the read, so a file written to in between no longer
      // matches its entry and is read again next time.
      entries_[key] = PatchNameCacheEntry{size, stamp, normalized};
    }
    name = std::move(normalized);
    return true;
  } catch (...) {
    return false;
  }
}

void PatchNameCache::forget(const fs::path& path) {
  const std::string key = cacheKey(path);
  std::lock_guard lock(mutex_);
  // The next readName of this path reads the file even if its size and write time are the same as
  // before. A path not in the cache is ignored.
  entries_.erase(key);
}

std::size_t PatchNameCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool slotCandidateLess(const SlotCandidate& a, const SlotCandidate& b) { return foldedLess(a.fileName, b.fileName); }

// Places the files in two passes: first those whose name starts with a slot number, then the rest
// into the gaps in name order. "002 Pad", "Bass" and "Lead" give Bass in slot 1, Pad in 2 and Lead
// in 3. Sorting first decides who wins when two names carry the same number.
void assignSlots(Bank& bank, std::vector<SlotCandidate> candidates) {
  std::sort(candidates.begin(), candidates.end(), slotCandidateLess);
  std::vector<bool> placed(candidates.size(), false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& name = candidates[i].fileName;
    std::size_t digits = 0;
    int number = 0;
    // Up to four digits are read, which keeps number below 10000 and lets a longer run be told
    // apart: "1234" is refused as a number instead of being taken as slot 123.
    while (digits < name.size() && digits < 4 && name[digits] >= '0' && name[digits] <= '9')
      number = number * 10 + (name[digits++] - '0');
    if (digits == 0 || digits > 3 || number < 1 || number > kSlotsPerBank) continue;
    BankSlot& slot = bank.slots[static_cast<std::size_t>(number - 1)];
    // The slot is taken, so this file goes on to the second pass and gets the first gap left for
    // it.
    if (!slot.file.empty()) continue;
    slot = std::move(candidates[i].slot);
    placed[i] = true;
  }
  // next only moves forward, since a filled slot is never emptied again.
  std::size_t next = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (placed[i]) continue;
    while (next < bank.slots.size() && !bank.slots[next].file.empty()) ++next;
    // The bank is full; the remaining files get no slot.
    if (next == bank.slots.size()) break;
    bank.slots[next] = std::move(candidates[i].slot);
  }
}

std::string folderText(const fs::path& folder) {
  fs::path p = folder.lexically_normal();
  // A trailing separator leaves an empty last element, which parent_path removes: "/a/b/" becomes
  // "/a/b". A bare root such as "/" has no relative part and stays as it is.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return pathText(p);
}

// Appends one bank for the folder, even when no file in it could be read, so callers may rely on
// banks.back() afterwards. The listing has to be that of the same folder.
void BankCatalog::addFolderBank(const fs::path& folder, const std::string& name, const DirectoryListing& listing) {
  Bank bank;
  bank.name = name;
  bank.folder = folderText(folder);
  // Slot files are spelled below the folder's one text form; usually the listing already spells them so.
  const fs::path canonical = pathFromText(bank.folder);
  const bool spelledAlike = canonical.native() == folder.native();
  std::vector<SlotCandidate> candidates;
  for (const DirectoryEntry& entry : listing) {
    // A cancelled scan still appends the bank with the files gathered so far.
    if (cancelled()) break;
    if (!isPatchFileEntry(entry)) continue;
    std::string patchName;
    if (!PatchNameCache::instance().readName(entry, patchName)) continue;
    candidates.push_back(
        SlotCandidate{entry.name, BankSlot{std::move(patchName), pathText(spelledAlike ? entry.path
                                                                                      : canonical / entry.path.filename())}});
  }
  assignSlots(bank, std::move(candidates));
  const bool filled =
      std::any_of(bank.slots.begin(), bank.slots.end(), [](const BankSlot& s) { return !s.file.empty(); });
  banks.push_back(std::move(bank));
  // Set anew for each bank. Since a search stops as soon as this is true, the bank with the
  // program is the last one in banks.
  foundProgram = stopAtFirstProgram && filled;
}

namespace {

// Walks the tree depth first, and each sub-folder's one listing serves both its bank and the step
// down into it. Nested banks carry the path in their name: B inside A becomes "A", the separator,
// then "B".
void scanTree(BankCatalog& catalog, const fs::path& folder, const DirectoryListing& listing,
              const std::string& prefix, bool top, WalkGuard& guard, int depth) {
  // The top folder becomes a bank only when patch files lie directly in it; sub-folders are judged
  // in the loop below.
  if (top && std::any_of(listing.begin(), listing.end(), isPatchFileEntry))
    catalog.addFolderBank(folder, pathText(folder.filename()), listing);
  for (const DirectoryEntry& entry : listing) {
    if (catalog.foundProgram || catalog.cancelled()) return;
    if (!isDirectoryEntry(entry)) continue;
    // The depth is tested before enter, so a folder that lies too deep is not marked as visited
    // and can still be reached by a shorter way.
    if (depth + 1 > kMaxFolderDepth || !guard.enter(entry.path)) continue;
    const DirectoryListing sub = listDirectory(entry.path);
    const bool hasPatch = std::any_of(sub.begin(), sub.end(), isPatchFileEntry);
    const bool hasSubFolder = std::any_of(sub.begin(), sub.end(), isDirectoryEntry);
    // A folder with neither patches nor sub-folders becomes an empty bank, while one that only
    // holds sub-folders gets none of its own.
    if (hasPatch || !hasSubFolder) catalog.addFolderBank(entry.path, prefix + entry.name, sub);
    if (hasSubFolder && !catalog.foundProgram)
      scanTree(catalog, entry.path, sub, prefix + entry.name + std::string(kBankNameSeparator), false, guard,
               depth + 1);
  }
}

}  // namespace

void BankCatalog::scanBankTree(const fs::path& folder, const DirectoryListing& listing, const std::string& prefix,
                               bool top) {
  WalkGuard guard;
  // The starting folder is entered before the walk, so a link back to it is refused like any other
  // repeat.
  guard.enter(folder);
  scanTree(*this, folder, listing, prefix, top, guard, 0);
}

void BankCatalog::addBankTree(const fs::path& folder, const std::string& prefix, bool top) {
  if (folder.empty() || !isFolderFollowingLinks(folder)) return;
  scanBankTree(folder, listDirectory(folder), prefix, top);
}

void BankCatalog::addFactoryBank(const fs::path& factoryFolder) {
  if (factoryFolder.empty() || !isFolderFollowingLinks(factoryFolder)) return;
  addFolderBank(factoryFolder, std::string(kFactoryBankName), listDirectory(factoryFolder));
  // findBank recognises the factory bank by this flag, not by its folder.
  banks.back().readOnly = true;
}

// The factory folder comes first, and the presets are walked only when it gave no program. If
// nothing is found, all banks met on the way remain in the list.
void BankCatalog::scanForFirstProgram(const fs::path& presetsRoot, const fs::path& factoryFolder) {
  banks.clear();
  stopAtFirstProgram = true;
  foundProgram = false;
  addFactoryBank(factoryFolder);
  if (foundProgram) return;
  addBankTree(presetsRoot, std::string(), true);
}

void BankCatalog::rebuild(const fs::path& presetsRoot, const fs::path& factoryFolder) {
  banks.clear();
  // An earlier search may have left both flags set; with foundProgram still true the walk would
  // end at its first entry.
  stopAtFirstProgram = false;
  foundProgram = false;
  addFactoryBank(factoryFolder);
  addBankTree(presetsRoot, std::string(), true);
}

// Loads this folder alone, without its sub-folders. The result is one bank at index 0, or none
// when the folder is missing.
void BankCatalog::loadFolder(const fs::path& folder) {
  banks.clear();
  stopAtFirstProgram = false;
  foundProgram = false;
  if (folder.empty() || !isFolderFollowingLinks(folder)) return;
  addFolderBank(folder, pathText(folder.filename()), listDirectory(folder));
}

// patch is assigned only after the file was read whole, so it is unchanged when this returns
// false.
bool BankCatalog::loadSlotPatch(std::size_t bankIndex, int slot, Patch& patch) const {
  if (slot < 0 || slot >= kSlotsPerBank || bankIndex >= banks.size()) return false;
  const std::string& file = banks[bankIndex].slots[static_cast<std::size_t>(slot)].file;
  if (file.empty()) return false;
  const fs::path path = pathFromText(file);
  std::string bytes;
  // The same cap as the listing, so a slot that shows a name also loads.
  if (path.empty() || !readWholeFile(path, bytes, kMaxPatchFileBytes)) return false;
  patch = parsePatchText(bytes);
  // The listing passes names through the same conversion, so the loaded patch shows the name its
  // slot shows.
  patch.name = normalizeToUtf8(patch.name);
  return true;
}

int BankCatalog::findBank(const fs::path& presetsRoot, std::string_view bankId) const {
  const bool factory = bankId == kFactoryBankId;
  const std::string folder = factory ? std::string() : bankFolderForId(presetsRoot, bankId);
  // A refused id gives an empty folder and is answered here, before it is compared with any bank.
  if (!factory && folder.empty()) return -1;
  for (std::size_t i = 0; i < banks.size(); ++i)
    if (factory ? banks[i].readOnly : banks[i].folder == folder) return static_cast<int>(i);
  return -1;
}

bool findInitialProgram(const fs::path& presetsRoot, const fs::path& factoryFolder, Patch& patch,
                        ProgramLocation& location) {
  try {
    BankCatalog catalog;
    catalog.scanForFirstProgram(presetsRoot, factoryFolder);
    if (catalog.banks.empty()) return false;
    // The search stopped at the first bank with a filled slot, which is therefore the last in the
    // list. If no bank had one, the loop below finds only empty slots.
    const std::size_t last = catalog.banks.size() - 1;
    const Bank& bank = catalog.banks[last];
    for (int slot = 0; slot < kSlotsPerBank; ++slot) {
      if (bank.slots[static_cast<std::size_t>(slot)].file.empty()) continue;
      Patch loaded;
      // A listed file can still fail to load, so the next filled slot is tried. patch and location
      // are written only after a success.
      if (!catalog.loadSlotPatch(last, slot, loaded)) continue;
      location.bank = bank.readOnly ? std::string(kFactoryBankId) : bankIdForFolder(presetsRoot, bank.folder);
      location.slot = slot;
      patch = std::move(loaded);
      return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool readWholeFile(const fs::path& path, std::string& bytes, std::uint64_t maxBytes) {
  return readFileCapped(path, maxBytes, bytes) == ReadStatus::Ok;
}

namespace {

// Path elements without empty ones and "." (a trailing separator or a "./" adds nothing).
std::vector<fs::path> elements(const fs::path& path) {
  std::vector<fs::path> parts;
  // The root is left out here and compared on its own. "/a/./b/" gives "a" and "b".
  for (const fs::path& part : path.relative_path().lexically_normal())
    if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

bool sameRootName(const fs::path& a, const fs::path& b) {
  // root_name returns a temporary, so its text is copied; a reference to it would dangle.
  const auto x = a.root_name().native();
  const auto y = b.root_name().native();
  if (x.size() != y.size()) return false;
  // Drive letters are one drive in either case.
  for (std::size_t i = 0; i < x.size(); ++i)
    if (asciiLower(x[i]) != asciiLower(y[i])) return false;
  return true;
}

// Stands for a folder that can't be written relative to the root. bankFolderForId refuses it,
// because it starts with a dot.
constexpr std::string_view kOutsideRootId = "..";

}  // namespace

// Drops the elements shared with the root and joins the rest with '/'. For the root /data/presets,
// /data/presets/Bass/Deep gives "Bass/Deep", the root itself gives "", and /data/other gives
// "../other", which bankFolderForId turns down.
std::string bankIdForFolder(const fs::path& presetsRoot, std::string_view folderText) {
  const fs::path folder = pathFromText(folderText);
  // Paths on different drives, or one absolute and one relative, have no common start to count
  // from.
  if (folder.empty() || !sameRootName(presetsRoot, folder) ||
      presetsRoot.has_root_directory() != folder.has_root_directory())
    return std::string(kOutsideRootId);
  const std::vector<fs::path> root = elements(presetsRoot);
  const std::vector<fs::path> target = elements(folder);
  std::size_t common = 0;
  while (common < root.size() && common < target.size() && root[common] == target[common]) ++common;
  std::string id;
  auto add = [&id](const std::string& part) {
    if (!id.empty()) id += '/';
    id += part;
  };
  for (std::size_t i = common; i < root.size(); ++i) add("..");
  for (std::size_t i = common; i < target.size(); ++i) {
    const std::string part = pathText(target[i]);
    // Leaving the element out would make an id that names a different folder.
    if (part.empty()) return std::string(kOutsideRootId);
    add(part);
  }
  return id;
}

// The way back from an id to a folder, taken one element at a time; an empty result means the id
// was refused. An empty id skips the loop and gives the root itself.
std::string bankFolderForId(const fs::path& presetsRoot, std::string_view bankId) {
  if (presetsRoot.empty() || bankId == kFactoryBankId || !isSafeBankId(bankId)) return {};
  fs::path folder = presetsRoot;
  std::size_t start = 0;
  while (!bankId.empty()) {
    // Without a further '/' find returns npos, and min turns that into the end of the id.
    const std::size_t slash = std::min(bankId.find('/', start), bankId.size());
    const std::string_view part = bankId.substr(start, slash - start);
    // Names hidden from listings never come from a listing either.
    if (part[0] == '.') return {};
    const fs::path element = pathFromText(part);
    // An element has to be one plain name. A part with a root would make /= replace the path built
    // so far, and on Windows "a\b" would count as two elements.
    if (element.empty() || element.has_root_path() || element.filename() != element) return {};
    folder /= element;
    if (slash == bankId.size()) break;
    start = slash + 1;
  }
  // The same text form as Bank::folder, which lets findBank compare the two as strings.
  return folderText(folder);
}

}  // namespace vey
