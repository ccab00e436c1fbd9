// Path import into the library and the starter-bank install.
#include "plugin/path_import.h"

#include <random>

#include "plugin/bank_ops.h"
#include "plugin/library.h"
#include "plugin/synth_editor_core.h"
#include "storage/bank_catalog.h"
#include "storage/data_paths.h"
#include "storage/file_io.h"
#include "storage/import.h"
#include "storage/text_encoding.h"

namespace vey {

namespace fs = std::filesystem;

namespace {

// Links are followed, so a link to a folder counts as one. A missing path or a failed query gives
// false instead of an exception.
bool isFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::status(path, ec));
}

// Whether `inner` is `outer` or lies below it, lexically and as the disk resolves both (links, and on
// Windows the case of the letters).
bool within(const fs::path& inner, const fs::path& outer) {
  // The relative path from b to a decides: "lib/Pads" against "lib" gives "Pads" and "lib" against
  // itself gives ".", which both pass, while "other" gives "../other" and fails. An empty result
  // means no relative path exists, as between two Windows drives.
  auto test = [](const fs::path& a, const fs::path& b) {
    const fs::path rel = a.lexically_normal().lexically_relative(b.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
  };
  // The lexical answer needs no disk, so it holds for paths that cannot be resolved.
  // weakly_canonical then resolves the part that exists and normalises the rest.
  if (test(inner, outer)) return true;
  std::error_code e1, e2;
  fs::path a = fs::weakly_canonical(inner, e1), b = fs::weakly_canonical(outer, e2);
  if (e1 || e2) return false;
#ifdef _WIN32
  a = pathFromText(asciiLower(pathText(a)));
  b = pathFromText(asciiLower(pathText(b)));
#endif
  return test(a, b);
}

// For reports only: once bad bytes have become '?', the text may no longer name the file, so it
// must not be turned back into a path.
std::string shown(const fs::path& path) { return replaceInvalidUtf8(pathText(path), '?'); }

// What a folder or archive import lost on the way, so no dropped patch goes unreported.
void reportLosses(PathImportResult& out, const std::string& p, const ImportResult& r) {
  // The two reports are independent, so one import can add both. With 3 failures and the problem
  // "x" the first reads "p: 3 patches could not be imported (x)".
  if (r.failed > 0)
    out.messages.push_back(p + ": " + std::to_string(r.failed) + " patches could not be imported" +
                           (r.problem.empty() ? std::string() : " (" + r.problem + ")"));
  if (r.stoppedBy != ImportCap::None)
    out.messages.push_back(p + ": import stopped at a size limit" +
                           (r.stoppedAt.empty() ? std::string() : " (" + r.stoppedAt + ")"));
}

// Copies single patch files into the "Imported" bank, one per free slot in the order given. The
// slot counter s only moves forward over the whole list, so existing patches keep their places and
// gaps are filled from the lowest slot up.
void importLoose(PathImportResult& out, const fs::path& root, const std::vector<fs::path>& loose) {
  const fs::path folder = root / std::string(kImportedBankName);
  std::error_code ec;
  fs::create_directories(folder, ec);
  BankCatalog catalog;
  catalog.rebuild(folder, {});
  // Points into catalog.banks, so the catalog must stay alive and unchanged during the copy loop.
  // It stays null when the scan lists no bank for this folder, and then the disk check alone
  // decides.
  const Bank* bank = nullptr;
  const std::string text = folderText(folder);
  for (const Bank& b : catalog.banks)
    if (b.folder == text) bank = &b;
  int s = 0;
  std::int32_t count = 0;
  std::size_t left = 0;
  for (const fs::path& patch : loose) {
    while (s < kSlotsPerBank) {
      // Both checks are needed: the catalog knows slots held by files under other names, and the
      // disk may hold something at the target name that the catalog does not list.
      const bool candidate = bank == nullptr || bank->slots[static_cast<std::size_t>(s)].file.empty();
      if (candidate && nothingAt(folder / slotFileName(s))) break;
      ++s;
    }
    // Once s reaches the end it stays there, so the remaining files are just counted and reported
    // in one message.
    if (s >= kSlotsPerBank) {
      ++left;
      continue;
    }
    // Slots are used up by the s++ in the copy call, not by the checks. If slots 0 and 1 are free
    // and the first file is too large, the second still goes into slot 0; a copy that fails does
    // use its slot.
    const auto st = platform::fileStat(patch);
    if (!st || !st->regular)
      out.messages.push_back(shown(patch) + ": could not be read");
    else if (st->size > kMaxPatchFileBytes)
      out.messages.push_back(shown(patch) + ": too large for a patch");
    else if (bankFileOps().copyNoReplace(patch, folder / slotFileName(s++)))
      ++count;
    else
      out.messages.push_back(shown(patch) + ": could not be copied");
  }
  if (count > 0) {
    out.banks.push_back({folder, count});
    out.total += count;
  }
  if (left > 0)
    out.messages.push_back("Imported bank is full (128 patches): " + std::to_string(left) + " left out");
}

// fs::remove deletes an empty folder and reports an error for a filled one, which then goes to
// remove_all. A folder that is already gone gives false without an error, so nothing more happens.
void removeFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::remove(folder, ec) && ec) fs::remove_all(folder, ec);
}

}  // namespace

std::string formatImportReport(const PathImportResult& result) {
  // A name from an archive or a typed path may hold a line break, which would read as a line of its own.
  std::string out = "patches=" + std::to_string(result.total);
  for (const ImportedBank& bank : result.banks)
    out += "\n+" + std::to_string(bank.count) + " " + oneLineText(pathText(bank.folder), '?');
  for (const std::string& message : result.messages) out += "\n!" + oneLineText(message, '?');
  return out;
}

// Folders and archives are imported as they are met, while loose patches are collected and copied
// last. They therefore share one scan of the "Imported" bank and one entry at the end of the
// result. A refused path adds a message and does not stop the others.
PathImportResult importIntoLibrary(const fs::path& root, const std::vector<fs::path>& paths) {
  PathImportResult out;
  std::vector<fs::path> loose;
  for (fs::path p : paths) {
    // "/a/Pads/" has an empty file name, which would leave the new bank without a name; its parent
    // path is "/a/Pads".
    if (!p.empty() && p.filename().empty()) p = p.parent_path();
    const std::string shownPath = shown(p);
    if (p.empty()) {
      out.messages.push_back(shownPath + ": not a bank folder, a zip or a .sy1 patch");
      continue;
    }
    if (within(p, root)) {
      out.messages.push_back(shownPath + ": already in the library");
      continue;
    }
    // Importing a folder that holds the library would copy the library into itself.
    if (isFolder(p) && within(root, p)) {
      out.messages.push_back(shownPath + ": contains the library");
      continue;
    }
    const std::string fileName = pathText(p.filename());
    ImportResult r;
    fs::path target;
    // The folder test comes before the extension test, so a folder called "Pads.zip" is read as a
    // folder.
    if (isFolder(p)) {
      target = uniqueFilePath(root / pathFromText(sanitizeName(fileName)));
      if (!target.empty()) r = importFolderTree(p, target);
    } else if (asciiLower(pathText(p.extension())) == ".zip") {
      target = uniqueFilePath(root / pathFromText(sanitizeName(fileStem(fileName))));
      if (!target.empty()) r = importZipFile(p, {}, target);
    } else {
      if (isPatchFileName(fileName))
        loose.push_back(p);
      else
        out.messages.push_back(shownPath + ": not a bank folder, a zip or a .sy1 patch");
      continue;
    }
    // "No patches found" is kept for an import that neither failed nor hit a limit; otherwise
    // reportLosses gives the real reason. It also runs after a partial success, so losses show
    // beside the new bank.
    if (r.written > 0) {
      out.banks.push_back({target, r.written});
      out.total += r.written;
    } else if (r.failed == 0 && r.stoppedBy == ImportCap::None) {
      out.messages.push_back(shownPath + ": no .sy1 patches found");
    }
    reportLosses(out, shownPath, r);
  }
  if (!loose.empty()) importLoose(out, root, loose);
  return out;
}

std::string importPathList(const fs::path& root, std::string_view lines) {
  std::vector<fs::path> paths;
  std::size_t start = 0;
  // The <= lets start equal the size after a final line feed, giving one empty piece that is
  // skipped. For "ab\nc" the pieces start at 0 and 3, then start becomes 5, past the size of 4,
  // and the loop ends.
  while (start <= lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    const std::string_view piece = lines.substr(start, end - start);
    // A line that is no well-formed path text names no file; with '?' in place of the bad bytes it still
    // reaches the report, under a name no file can have.
    if (!piece.empty()) {
      fs::path path = pathFromText(piece);
      if (path.empty()) path = pathFromText(replaceInvalidUtf8(piece, '?'));
      paths.push_back(std::move(path));
    }
    start = end + 1;
  }
  return formatImportReport(importIntoLibrary(root, paths));
}

// The root must exist before the import writes below it, and the scan must follow for the library
// to list the new banks. The returned pointer lasts until scratchText changes again, which
// patchText and valueText also do.
const char* importPaths(SynthEditorCore& core, std::string_view lines) {
  core.library.ensureRoot();
  std::string report = importPathList(core.library.root, lines);
  core.library.scanNow();
  core.scratchText = std::move(report);
  return core.scratchText.c_str();
}

// The mutex is deliberately not destroyed, so it stays usable while other static objects are being
// torn down.
std::mutex& starterBanksMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

int installStarterBanks(const fs::path& root, const fs::path& starterFolder, std::string_view build) {
  if (root.empty() || starterFolder.empty() || !isFolder(root) || !isFolder(starterFolder)) return 0;
  // Held from the stamp check to the stamp write, so an instance that waited here finds the
  // finished stamp and returns 0.
  std::lock_guard lock(starterBanksMutex());
  const fs::path stamp = root / std::string(kStarterStampName);
  const std::string expected = "build " + std::string(build) + "\n";
  std::string content;
  // The whole text must match: "build 20\n" ends the call early, while a missing stamp or one from
  // another build lets the install run. A starter bank the user deleted thus stays away until the
  // build text changes.
  if (readWholeFile(stamp, content, kMaxSmallFileBytes) && content == expected) return 0;

  std::random_device random;
  int installed = 0;
  bool incomplete = false;
  for (const fs::path& entry : listDirectoryPaths(starterFolder)) {
    const fs::path target = root / pathFromText(sanitizeName(pathText(entry.filename())));
    if (!isFolder(entry) || !nothingAt(target)) continue;
    // A fresh folder, never a leftover of an earlier run merged into the new bank.
    fs::path temp;
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so a name collision draws
    // another number, up to 16 times. The folder lies in the root itself, which lets the later
    // rename be a plain move.
    for (int tries = 0; tries < 16 && temp.empty(); ++tries) {
      const fs::path candidate = root / (".vey_seed_" + std::to_string(static_cast<std::uint32_t>(random())) + ".tmp");
      if (fs::create_directory(candidate, ec) && !ec) temp = candidate;
    }
    if (temp.empty()) {
      incomplete = true;
      continue;
    }
    const ImportResult r = importFolderTree(entry, temp);
    // The bank comes into being by this one move, and never in place of something that appeared meanwhile.
    if (r.written > 0 && nothingAt(target)) {
      fs::rename(temp, target, ec);
      if (!ec)
        ++installed;
      else
        incomplete = true;
    }
    // After a successful rename nothing is left at temp; in the other cases this clears the
    // partial copy.
    if (!nothingAt(temp)) removeFolder(temp);
  }
  // A step that failed (a full disk, say) is tried again at the next start.
  if (!incomplete) {
    replaceFileAtomically(stamp, expected);
  }
  return installed;
}

// The local Library is dropped on return; what counts is what its setup leaves on disk. It must
// run before the search, so that a first start can already find newly installed banks.
bool prepareLibraryAndFindInitialProgram(const fs::path& presetsRoot, const fs::path& factoryFolder, Patch& patch,
                                         ProgramLocation& location) {
  Library library;
  library.setPaths(presetsRoot, factoryFolder, kLibraryBuildText);
  return findInitialProgram(presetsRoot, factoryFolder, patch, location);
}

}  // namespace vey
