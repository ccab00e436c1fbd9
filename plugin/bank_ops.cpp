// Bank and slot operations: slot files, bank folders and the current program that follows them.
#include "plugin/bank_ops.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "plugin/patch_files.h"
#include "plugin/synth_editor_core.h"
#include "storage/file_io.h"
#include "storage/import.h"
#include "storage/text_encoding.h"

namespace vey {

namespace fs = std::filesystem;

// Edits the patch library on disk and its in-memory catalog together, in two layers. The lower
// functions take a Library, check the bank and slot numbers and make their writes, renames and
// copies through the replaceable table behind bankFileOps(). The upper ones take a
// SynthEditorCore, call the lower ones and bring the current program into line. Saving and copying
// a slot update the catalog entry in place, while creating, swapping and deleting rescan once the
// disk has changed, after which earlier bank indices and references may no longer hold. writeSlot
// and copySlotFile do not scan, so their callers must have the catalog loaded.
bool nothingAt(const fs::path& path) {
  std::error_code ec;
  // An error other than a missing path, such as denied access, gives a different type and so
  // counts as occupied: callers then refuse instead of writing there.
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

namespace {

bool systemRenameNoReplace(const fs::path& from, const fs::path& to) {
  // std::filesystem::rename replaces an existing file, so the target has to be checked first.
  if (!nothingAt(to)) return false;
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

bool systemCopyNoReplace(const fs::path& from, const fs::path& to) {
  if (!nothingAt(to)) return false;
  std::error_code ec;
  if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) return false;
  // A copy of a read-only factory file would refuse later saves and deletions.
  fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
  // The permission change may fail without failing the copy, since the file itself is complete by
  // then.
  return true;
}

// The order must match the fields of BankFileOps. The rename and copy entries share one signature,
// so exchanging them would still compile.
constexpr BankFileOps kSystemOps{replaceFileAtomically, systemRenameNoReplace, systemCopyNoReplace,
                                 isRecycleBinAvailable};

// A mutable copy of the system table, made on first use. Replacing an entry through bankFileOps()
// leaves kSystemOps as it was.
BankFileOps& currentOps() {
  static BankFileOps ops = kSystemOps;
  return ops;
}

// One file under two spellings ("006.SY1" and "006.sy1" on Windows) counts as the same file.
bool sameFile(const fs::path& a, const fs::path& b) {
  if (a.compare(b) == 0) return true;
  const auto ia = platform::fileIdentity(a);
  const auto ib = platform::fileIdentity(b);
  // When either identity cannot be read the files count as different, which makes writeSlot refuse
  // an occupied target.
  return ia && ib && *ia == *ib;
}

// Whether a slot other than `slot` shows this file: it is that slot's patch then, not a leftover.
bool namedByAnotherSlot(const Bank& bank, int slot, const fs::path& file) {
  for (int i = 0; i < kSlotsPerBank; ++i) {
    const std::string& other = bank.slots[static_cast<std::size_t>(i)].file;
    if (i != slot && !other.empty() && sameFile(pathFromText(other), file)) return true;
  }
  return false;
}

bool validBank(const Library& library, int bank) {
  // The sign is tested before the cast, because -1 as std::size_t would be a huge index.
  return bank >= 0 && static_cast<std::size_t>(bank) < library.catalog.banks.size();
}
bool validSlot(int slot) { return slot >= 0 && slot < kSlotsPerBank; }

void scanUnlessLoaded(Library& library) {
  if (!library.loaded) library.scanNow();
}

fs::path slotPath(const Bank& bank, int slot) { return pathFromText(bank.folder) / slotFileName(slot); }

// A hidden name beside the final one that holds nothing yet, so a leftover of an interrupted swap is kept.
fs::path parkingPath(const fs::path& folder, int slot) {
  const std::string base = ".vey_move_" + std::to_string(slot);
  fs::path candidate = folder / (base + ".tmp");
  // For slot 4 this tries .vey_move_4.tmp, then .vey_move_4.2.tmp and so on up to
  // .vey_move_4.9999.tmp. If those are taken too, the result is an empty path and the swap is
  // abandoned.
  for (int n = 2; !nothingAt(candidate) && n < 10000; ++n) candidate = folder / (base + "." + std::to_string(n) + ".tmp");
  return nothingAt(candidate) ? candidate : fs::path();
}

// One planned rename of a swap, made in two steps: from to parked, then parked to its numbered
// name. The old name is kept for the undo.
struct MovedFile {
  fs::path from;
  fs::path parked;
  fs::path to;
};

// Puts a parked file back under its old name, or under a visible free name beside it when that is taken.
void unpark(const BankFileOps& ops, const MovedFile& move) {
  if (ops.renameNoReplace(move.parked, move.from)) return;
  const fs::path visible = uniqueFilePath(move.from);
  // With no free name either, the file stays under its parking name; it is not removed.
  if (!visible.empty()) ops.renameNoReplace(move.parked, visible);
}

bool isLinkOrFolder(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // A path whose status cannot be read is treated like a link, so its folder does not qualify for
  // removal as a whole.
  return ec || fs::is_symlink(st) || fs::is_directory(st);
}

// The folder holds plain files only (hidden ones too), none of them a link or a folder.
bool holdsPlainFilesOnly(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (const fs::directory_entry& entry : it) {
    if (isLinkOrFolder(entry.path())) return false;
  }
  return true;
}

enum class Outcome { Recycled, Deleted, Failed };

Outcome removeItem(const Library& library, const fs::path& path, bool recycleMode) {
  // A refusal by the bin is reported as a failure and does not fall through to permanent removal.
  if (recycleMode) return library.recycle(path) ? Outcome::Recycled : Outcome::Failed;
  std::error_code ec;
  fs::remove(path, ec);  // a link is removed itself, never followed
  // fs::remove gives no error for a path that is already gone, so such a file counts as deleted.
  return !ec && nothingAt(path) ? Outcome::Deleted : Outcome::Failed;
}

// The bank folder, or for a link the place of the link itself, lies inside the library as the disk
// resolves both. The root's own bank is the library.
bool resolvesInsideLibrary(const Library& library, const fs::path& folder, const fs::path& rel, bool isLink) {
  if (rel == ".") return true;
  std::error_code rootError, ec;
  const fs::path realRoot = fs::canonical(library.root, rootError);
  const fs::path real = isLink ? fs::canonical(folder.parent_path(), ec) / folder.filename() : fs::canonical(folder, ec);
  return !rootError && !ec && isWithin(real, realRoot) && real.lexically_relative(realRoot) != ".";
}

// What is still in a bank folder after a deletion: everything when the whole folder was to go (hidden
// names too), else the patch files a listing shows.
std::vector<std::string> leftovers(const fs::path& folder, bool wholeFolder) {
  std::vector<std::string> names;
  if (nothingAt(folder)) return names;
  if (wholeFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(pathText(it->path().filename()));
    std::sort(names.begin(), names.end());
  } else {
    for (const DirectoryEntry& entry : listDirectory(folder))
      if (isPatchFileEntry(entry) && !isDirectoryEntry(entry)) names.push_back(entry.name);
  }
  return names;
}

// "a, b, c and 4 more", each name on one line.
std::string namesShown(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 3;
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) shown.push_back(oneLineText(names[i], '?'));
  std::string text = joinNames(shown);
  if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

}  // namespace

const BankFileOps& systemBankFileOps() { return kSystemOps; }
BankFileOps& bankFileOps() { return currentOps(); }

std::string slotFileName(int slot) {
  char name[16];
  // Slots count from 0 and file names from 1, so slot 41 gives "042.sy1".
  std::snprintf(name, sizeof name, "%03d.sy1", slot + 1);
  return name;
}

std::string bankIdOf(const Library& library, const Bank& bank) {
  return bank.readOnly ? std::string(kFactoryBankId) : bankIdForFolder(library.root, bank.folder);
}

bool writeSlot(Library& library, int bank, int slot, const Patch& patch) {
  if (!validBank(library, bank) || !validSlot(slot)) return false;
  Bank& b = library.catalog.banks[static_cast<std::size_t>(bank)];
  if (b.readOnly) return false;
  BankSlot& entry = b.slots[static_cast<std::size_t>(slot)];
  const fs::path target = slotPath(b, slot);
  const fs::path previous = pathFromText(entry.file);
  const bool ownFile = !previous.empty() && sameFile(previous, target);
  // The numbered name may hold another slot's preset, or one added since the scan: never write over it.
  if (!ownFile && !nothingAt(target)) return false;
  if (!bankFileOps().writeFile(target, formatPatchText(patch))) return false;
  if (!previous.empty() && !ownFile && !namedByAnotherSlot(b, slot, previous)) {
    std::error_code ec;
    fs::remove(previous, ec);
    PatchNameCache::instance().forget(previous);
  }
  PatchNameCache::instance().forget(target);
  entry.name = patch.name;
  entry.file = pathText(target);
  return true;
}

std::string slotFile(Library& library, int bank, int slot) {
  scanUnlessLoaded(library);
  if (!validBank(library, bank) || !validSlot(slot)) return {};
  return library.catalog.banks[static_cast<std::size_t>(bank)].slots[static_cast<std::size_t>(slot)].file;
}

int createBank(Library& library, std::string_view name) {
  if (library.root.empty()) return -1;
  const std::string folderName = sanitizeName(name.empty() ? kNewBankName : name);
  const fs::path path = uniqueFilePath(library.root / pathFromText(folderName));
  if (path.empty()) return -1;
  std::error_code ec;
  // create_directories returns false for a folder that already exists, so one that appeared in the
  // meantime is not adopted as the new bank.
  if (!fs::create_directories(path, ec) || ec) return -1;
  library.scanNow();
  const std::string text = folderText(path);
  // The index is known only after the scan, so the bank is found again by its folder text.
  for (std::size_t i = 0; i < library.catalog.banks.size(); ++i)
    if (library.catalog.banks[i].folder == text) return static_cast<int>(i);
  return -1;
}

bool swapSlotFiles(Library& library, int bank, int a, int b) {
  scanUnlessLoaded(library);
  if (a == b || !validSlot(a) || !validSlot(b) || !validBank(library, bank)) return false;
  const Bank& source = library.catalog.banks[static_cast<std::size_t>(bank)];
  if (source.readOnly || source.slots[static_cast<std::size_t>(a)].file.empty()) return false;

  std::vector<std::string> files(kSlotsPerBank);
  for (int j = 0; j < kSlotsPerBank; ++j) files[static_cast<std::size_t>(j)] = source.slots[static_cast<std::size_t>(j)].file;
  // Only the list of paths is exchanged here. With 001.sy1 and 002.sy1 in slots 0 and 1, entry 0
  // now names 002.sy1 and entry 1 names 001.sy1, and the loop below renames whatever does not
  // match its position. An empty slot b simply leaves entry a empty.
  std::swap(files[static_cast<std::size_t>(a)], files[static_cast<std::size_t>(b)]);
  const fs::path folder = pathFromText(source.folder);

  const BankFileOps& ops = bankFileOps();
  std::vector<MovedFile> moves;
  bool ok = true;
  // Every file is parked first, so exchanges such as 001 with 002 never write over each other.
  for (int j = 0; j < kSlotsPerBank && ok; ++j) {
    const fs::path from = pathFromText(files[static_cast<std::size_t>(j)]);
    if (from.empty()) continue;
    const fs::path to = folder / slotFileName(j);
    // The comparison is by spelling, so a file such as "006.SY1" is also parked and renamed to
    // "006.sy1".
    if (from.compare(to) == 0) continue;
    const fs::path parked = parkingPath(folder, j);
    if (parked.empty() || !ops.renameNoReplace(from, parked)) {
      ok = false;
      break;
    }
    // Neither path will hold the same file after the swap, so cached names for both are dropped.
    PatchNameCache::instance().forget(from);
    PatchNameCache::instance().forget(to);
    moves.push_back({from, parked, to});
  }
  // Counts the files that reached their final names. The one that failed is not included, as it is
  // still parked.
  std::size_t placed = 0;
  if (ok) {
    for (; placed < moves.size(); ++placed) {
      if (!ops.renameNoReplace(moves[placed].parked, moves[placed].to)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    // Undone in reverse: the placed files back to their parking names, then everything to its old name.
    for (std::size_t i = 0; i < placed; ++i) ops.renameNoReplace(moves[i].to, moves[i].parked);
    for (const MovedFile& move : moves) unpark(ops, move);
  }
  // Runs after an undo as well, since some files may have ended up under other names. The
  // reference source points into the catalog and is not used from here on.
  library.scanNow();
  return ok;
}

int copySlotFile(Library& library, int srcBank, int srcSlot, int dstBank) {
  if (!validBank(library, srcBank) || !validBank(library, dstBank) || !validSlot(srcSlot)) return -2;
  const Bank& source = library.catalog.banks[static_cast<std::size_t>(srcBank)];
  const BankSlot from = source.slots[static_cast<std::size_t>(srcSlot)];
  Bank& destination = library.catalog.banks[static_cast<std::size_t>(dstBank)];
  if (destination.readOnly || from.file.empty()) return -2;
  for (int i = 0; i < kSlotsPerBank; ++i) {
    BankSlot& slot = destination.slots[static_cast<std::size_t>(i)];
    if (!slot.file.empty()) continue;
    const fs::path target = slotPath(destination, i);
    if (!nothingAt(target)) continue;  // a stray file of that name is not written over
    // A failed copy ends the search; later free slots are not tried.
    if (!bankFileOps().copyNoReplace(pathFromText(from.file), target)) return -2;
    slot.name = from.name;
    slot.file = pathText(target);
    return i;
  }
  return -1;
}

std::int32_t deleteBankFiles(Library& library, int bank) {
  scanUnlessLoaded(library);
  if (!validBank(library, bank)) return kDeleteFailed;
  const Bank target = library.catalog.banks[static_cast<std::size_t>(bank)];
  if (target.readOnly) return kDeleteFailed;
  const fs::path folder = pathFromText(folderText(pathFromText(target.folder)));
  const fs::path rel = folder.lexically_relative(pathFromText(folderText(library.root)));
  if (library.root.empty() || target.folder.empty() || rel.empty() || *rel.begin() == "..") return kDeleteFailed;

  // A bank folder that is itself a link is never emptied through it (see below); a root that is a link
  // is still the library, never removed.
  std::error_code linkError;
  const fs::file_status own = fs::symlink_status(folder, linkError);
  const bool isLink = rel != "." && !linkError && fs::is_symlink(own);
  // Below a linked folder the bank may lie elsewhere on the disk: only what resolves inside the library
  // is the library's to delete.
  if (!resolvesInsideLibrary(library, folder, rel, isLink)) {
    library.deleteNotices.push_back("bank " + oneLineText(target.name, '?') +
                                    " lies outside the library folder (through a link): nothing was deleted");
    library.scanNow();
    return kDeleteFailed;
  }

  // Where the Recycle Bin was offered, nothing is deleted for good: what the bin refuses stays.
  const bool recycleMode = library.recycle && bankFileOps().recycleOffered(folder);
  const bool wholeFolder = rel != "." && !linkError && fs::is_directory(own) && holdsPlainFilesOnly(folder);
  bool failed = false;
  bool deleted = false;
  if (isLink) {
    // What lies behind a link may be outside the library: only the link goes.
    const Outcome outcome = removeItem(library, folder, recycleMode);
    failed = outcome == Outcome::Failed;
    deleted = outcome == Outcome::Deleted;
  } else if (wholeFolder && recycleMode) {
    failed = removeItem(library, folder, true) == Outcome::Failed;
  } else {
    // Only the patches the bank showed: a file it did not show (a 129th patch, a note) was never offered.
    for (const BankSlot& slot : target.slots) {
      if (slot.file.empty()) continue;
      const fs::path file = pathFromText(slot.file);
      std::error_code ec;
      if (fs::is_directory(fs::status(file, ec))) continue;
      const Outcome outcome = removeItem(library, file, recycleMode);
      PatchNameCache::instance().forget(file);
      failed = failed || outcome == Outcome::Failed;
      deleted = deleted || outcome == Outcome::Deleted;
    }
    if (wholeFolder && !failed) {
      std::error_code ec;
      fs::remove(folder, ec);  // only when nothing else is left in it
    }
  }
  // Done only when the bank is gone from the disk: the folder (or link) itself, or in a folder that stays,
  // every patch file. Whatever stayed is named, since the next scan shows the bank again.
  if (!isLink) {
    const std::vector<std::string> stayed = leftovers(folder, wholeFolder);
    if (!stayed.empty()) {
      failed = true;
      library.deleteNotices.push_back("bank " + oneLineText(target.name, '?') + " was not deleted completely: " +
                                      namesShown(stayed) + " stayed in its folder");
    }
  }
  library.scanNow();
  if (failed) return kDeleteFailed;
  return deleted ? kDeletedPermanently : kDeleteRecycled;
}

std::string exportBank(Library& library, int bank, const fs::path& destination) {
  scanUnlessLoaded(library);
  if (!validBank(library, bank)) return {};
  std::error_code ec;
  if (destination.empty() || !fs::is_directory(fs::status(destination, ec))) return {};
  const Bank& source = library.catalog.banks[static_cast<std::size_t>(bank)];
  const fs::path folder = pathFromText(source.folder);
  const fs::path target = uniqueFilePath(destination / pathFromText(sanitizeName(pathText(folder.filename()))));
  if (target.empty() || !fs::create_directory(target, ec) || ec) return {};
  bool ok = true;
  for (const BankSlot& slot : source.slots) {
    if (slot.file.empty()) continue;
    const fs::path file = pathFromText(slot.file);
    // The copy stands before "&& ok" so that the remaining files are still copied after one fails.
    // Files keep their own names and are not renumbered.
    ok = bankFileOps().copyNoReplace(file, target / file.filename()) && ok;
  }
  return ok ? pathText(target) : std::string();
}

bool loadPreset(SynthEditorCore& core, int bank, int slot) {
  Patch patch;
  scanUnlessLoaded(core.library);
  // Negative numbers are turned away before the cast to std::size_t below.
  if (bank < 0 || slot < 0) return false;
  if (!core.library.catalog.loadSlotPatch(static_cast<std::size_t>(bank), slot, patch)) return false;
  const std::string id = bankIdOf(core.library, core.library.catalog.banks[static_cast<std::size_t>(bank)]);
  core.applyPatch(patch);
  // Done last, so that a patch that fails to load leaves both the sound and the current program as
  // they were.
  core.selectProgram(ProgramLocation{id, slot});
  return true;
}

bool savePreset(SynthEditorCore& core, int bank, int slot, std::string_view name) {
  Patch patch = core.capturePatch();
  // Kept to one line as a rename keeps it: the file, the controller and the processor then hold one name.
  if (!name.empty()) patch.name = sanitizePatchName(name);
  Library& library = core.library;
  scanUnlessLoaded(library);
  if (bank < 0 || slot < 0) return false;
  if (!writeSlot(library, bank, slot, patch)) return false;
  library.localChange();
  if (core.patchName != patch.name) core.renamePatch(patch.name);
  core.selectProgram(ProgramLocation{bankIdOf(library, library.catalog.banks[static_cast<std::size_t>(bank)]), slot});
  ++core.changeCounter;
  return true;
}

bool swapPresets(SynthEditorCore& core, int bank, int a, int b) {
  scanUnlessLoaded(core.library);
  if (!validBank(core.library, bank)) return false;
  // Taken before the swap, whose rescan may change what the index refers to.
  const std::string id = bankIdOf(core.library, core.library.catalog.banks[static_cast<std::size_t>(bank)]);
  const bool ok = swapSlotFiles(core.library, bank, a, b);
  const ProgramLocation& now = core.currentProgram;
  // The selection follows the patch, not the slot number: with slot 3 current, swapping 3 and 7
  // selects 7. A current program in another bank or slot is left alone.
  if (ok && now.slot >= 0 && now.bank == id && (now.slot == a || now.slot == b))
    core.selectProgram(ProgramLocation{id, now.slot == a ? b : a});
  return ok;
}

int copyPreset(SynthEditorCore& core, int srcBank, int srcSlot, int dstBank) {
  scanUnlessLoaded(core.library);
  if (srcBank < 0 || srcSlot < 0 || dstBank < 0) return -2;
  const int result = copySlotFile(core.library, srcBank, srcSlot, dstBank);
  // Called only when a file was added; -1 and -2 mean the library did not change.
  if (result >= 0) core.library.localChange();
  return result;
}

std::int32_t deleteBank(SynthEditorCore& core, int bank) {
  scanUnlessLoaded(core.library);
  if (!validBank(core.library, bank)) return kDeleteFailed;
  // The id has to be read now, because after the deletion the index may refer to another bank or
  // to none.
  const std::string id = bankIdOf(core.library, core.library.catalog.banks[static_cast<std::size_t>(bank)]);
  const std::int32_t result = deleteBankFiles(core.library, bank);
  if (core.currentProgram.slot >= 0 && core.currentProgram.bank == id) core.selectProgram(ProgramLocation{"", -1});
  return result;
}

}  // namespace vey
