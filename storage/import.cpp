// Folder and ZIP import.
#include "storage/import.h"

#include <algorithm>

#include "storage/bank_catalog.h"
#include "storage/data_paths.h"
#include "storage/file_io.h"
#include "storage/text_encoding.h"
#include "storage/zip_archive.h"

namespace vey {

namespace fs = std::filesystem;

namespace {

// A folder with this name, in any letter case, adds no level of its own: collectImportEntries puts
// its content at the level of the folder around it.
constexpr std::string_view kFlattenedFolderName = "zipbank";
constexpr std::string_view kSkippedFolderName = "__MACOSX";
// Bounds the numbering loops below, so a folder full of clashing names ends the search instead of
// running on.
constexpr int kMaxNumberedName = 10000;

// The dot must not be the first character, so a file called just ".zip" does not count, while
// "Pads.ZIP" does.
bool hasZipExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return asciiLower(name.substr(dot)) == ".zip";
}

bool isDeviceStem(std::string_view stem) {
  // Windows ignores blanks before the extension: "nul .txt" is the device too.
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string s = asciiLower(stem);
  if (s == "con" || s == "prn" || s == "aux" || s == "nul" || s == "conin$" || s == "conout$") return true;
  // "com1" to "com9" and "lpt1" to "lpt9" match; "com0" and "com10" do not.
  return s.size() == 4 && (s.starts_with("com") || s.starts_with("lpt")) && s[3] >= '1' && s[3] <= '9';
}

std::string joinChain(const std::vector<std::string>& chain) {
  std::string out;
  for (const std::string& part : chain) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Returns a copy because the caller goes on using its own chain for the siblings that follow.
std::vector<std::string> extended(const std::vector<std::string>& chain, const std::string& name) {
  std::vector<std::string> out = chain;
  out.push_back(name);
  return out;
}

// "Bass 2.sy1" style names: the number goes before a ".sy1" extension, else at the end.
fs::path numberedPath(const fs::path& path, int n) {
  if (n <= 1) return path;
  const std::string name = pathText(path.filename());
  std::string numbered;
  if (isPatchFileName(name))
    numbered = name.substr(0, name.size() - 4) + " " + std::to_string(n) + name.substr(name.size() - 4);
  else
    numbered = name + " " + std::to_string(n);
  const fs::path file = pathFromText(numbered);
  // An empty path tells the callers that the name could not be converted, and they give up instead
  // of trying the next number.
  return file.empty() ? fs::path() : path.parent_path() / file;
}

// The link itself is looked at, not its target. When the status cannot be read, the type is
// something other than not_found, so a doubtful name counts as taken.
bool existsOrLink(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return st.type() != fs::file_type::not_found;
}

// The safe name of a patch file, still ending in its ".sy1": " .sy1" would lose the extension to the
// leading-blank rule and never show in a bank, so then the stem alone is made safe.
std::string patchFileName(std::string_view name) {
  // Callers pass a name that isPatchFileName has accepted, so it has at least the four characters
  // cut off below. For " .sy1" the first attempt gives "sy1", which has lost its dot; the second
  // turns the stem " " into the fallback name and puts ".sy1" back.
  std::string safe = sanitizeName(name);
  if (isPatchFileName(safe)) return safe;
  const std::string_view extension = name.substr(name.size() - 4);
  safe = sanitizeName(name.substr(0, name.size() - 4)).append(extension);
  return isPatchFileName(safe) ? safe : std::string();
}

// Takes the level's name only if something was found under it. An empty folder "Bass" therefore
// leaves the name free, and a "Bass.zip" beside it still becomes "Bass" and not "Bass 2".
void appendList(std::vector<ImportEntry>& out, std::vector<ImportEntry>& own, std::vector<std::string>& names,
                const std::string& level) {
  if (own.empty()) return;
  names.push_back(siblingKey(level));
  for (ImportEntry& e : own) out.push_back(std::move(e));
}

}  // namespace

// The first cap reached is the one reported; later calls change nothing.
void ImportBudget::stop(ImportCap cap, std::string where) {
  if (stopped()) return;
  stoppedBy = cap;
  stoppedAt = std::move(where);
}

// Unlike stop, this lets the import go on: every problem is counted, but just the first is kept as
// text.
void ImportBudget::fail(std::string_view where, std::string_view reason) {
  ++unreadable;
  if (firstProblem.empty()) firstProblem = std::string(where).append(": ").append(reason);
}

// Charges one patch of n bytes, or nothing at all when it refuses. Both limits are inclusive: the
// entry that brings the count to exactly kImportMaxEntries is still accepted.
bool ImportBudget::take(std::uint64_t n, std::string_view where) {
  if (stopped()) return false;
  if (entries + 1 > kImportMaxEntries) {
    stop(ImportCap::Entries, std::string(where));
    return false;
  }
  if (bytes + n > kImportMaxBytes) {
    stop(ImportCap::Bytes, std::string(where));
    return false;
  }
  ++entries;
  bytes += n;
  return true;
}

std::string sanitizeName(std::string_view text) {
  std::string name = normalizeToUtf8(text);
  // Working byte by byte cannot damage other characters, since every byte of a multi-byte UTF-8
  // character is 0x80 or above.
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
        c == '?' || c == '*')
      c = '-';
  }
  // Names made up of dots and blanks, ".." among them, end here as the fallback name, so such a
  // part does not step up a folder when writeImportEntries joins it to a path.
  const std::size_t first = name.find_first_not_of(". ");
  if (first == std::string::npos) return std::string(kFallbackBankName);
  // Windows drops trailing dots and blanks, which would merge "Pads" and "Pads ." into one name.
  const std::size_t last = name.find_last_not_of(". ");
  name = name.substr(first, last - first + 1);
  // Tested after trimming, because " con" becomes a device name only once its blank is gone.
  // "con.sy1" turns into "-con.sy1".
  if (isReservedDeviceName(name)) name.insert(0, 1, '-');
  return name;
}

// Cuts at the first dot, not the last, so "nul.tar.gz" is tested as "nul". Without a dot the whole
// name is tested.
bool isReservedDeviceName(std::string_view name) { return isDeviceStem(name.substr(0, name.find('.'))); }

// Compares names in the form they take on disk, without letter case: "Pads ." and "pads" both give
// "pads" and count as the same sibling.
std::string siblingKey(std::string_view name) { return asciiLower(sanitizeName(name)); }

// The list must hold siblingKey forms, not plain names. The chosen name is not entered here;
// appendList does that once the level has proved to have content.
std::string uniqueSiblingName(const std::vector<std::string>& namesInUse, const std::string& name) {
  for (int n = 1; n <= kMaxNumberedName; ++n) {
    const std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
    if (std::find(namesInUse.begin(), namesInUse.end(), siblingKey(candidate)) == namesInUse.end())
      return candidate;
  }
  return name;
}

fs::path uniqueFilePath(const fs::path& path) {
  for (int n = 1; n <= kMaxNumberedName; ++n) {
    const fs::path candidate = numberedPath(path, n);
    if (candidate.empty()) return {};
    // A dangling link is something too.
    if (!existsOrLink(candidate)) return candidate;
  }
  return {};
}

bool isPatchOrZipName(std::string_view name) { return isPatchFileName(name) || hasZipExtension(name); }

// Only the last extension goes: "Bass.v2.zip" gives "Bass.v2". A name whose only dot comes first
// is returned whole.
std::string fileStem(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
  return std::string(fileName.substr(0, dot));
}

std::vector<fs::path> listDirectoryPaths(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (DirectoryEntry& e : listDirectory(folder)) paths.push_back(std::move(e.path));
  return paths;
}

// Gathers patches into memory and writes nothing. The chain becomes the folder path of each entry
// found here. When the budget stops the walk, what was gathered so far stays in the output.
void collectImportEntries(const fs::path& folder, const std::vector<std::string>& chain,
                          std::vector<ImportEntry>& out, std::vector<std::string>* namesInUse,
                          ImportBudget& budget, int depth) {
  std::vector<std::string> localNames;
  // A flattened folder shares its parent's list, as both fill the same level; an ordinary folder
  // starts with an empty one.
  std::vector<std::string>& names = namesInUse ? *namesInUse : localNames;
  std::error_code listingError;
  const DirectoryListing listing = listDirectory(folder, listingError);
  // A folder that cannot be listed holds patches that do not arrive.
  if (listingError) budget.fail(pathText(folder), "folder cannot be listed");
  for (const DirectoryEntry& entry : listing) {
    if (budget.stopped()) return;
    const std::string& n = entry.name;
    // Folders are tested first, so a folder called "Pads.zip" is walked and not opened as an
    // archive.
    if (isDirectoryEntry(entry)) {
      // Reaching the depth limit ends the whole walk, not just this branch.
      if (depth + 1 > kMaxFolderDepth) {
        budget.stop(ImportCap::FolderDepth, pathText(entry.path));
        return;
      }
      const auto id = platform::fileIdentity(entry.path);
      // Identities stay in the set after a folder is done, so a second link to the same folder is
      // skipped too. A folder without an identity is still walked, and then the depth limit alone
      // ends a loop.
      if (id && !budget.visited.insert(*id).second) continue;  // a link back into the walk
      if (asciiLower(n) == kFlattenedFolderName) {
        collectImportEntries(entry.path, chain, out, &names, budget, depth + 1);
        continue;
      }
      // The name has to be settled before the descent because it goes into the chain of every
      // entry below.
      const std::string level = uniqueSiblingName(names, n);
      std::vector<ImportEntry> own;
      collectImportEntries(entry.path, extended(chain, level), own, nullptr, budget, depth + 1);
      appendList(out, own, names, level);
    } else if (hasZipExtension(n)) {
      const std::string level = uniqueSiblingName(names, fileStem(n));
      std::string bytes;
      std::vector<ImportEntry> own;
      // An archive that cannot be read or opened holds patches that do not arrive.
      if (!readWholeFile(entry.path, bytes, kMaxArchiveBytes))
        budget.fail(pathText(entry.path), "archive cannot be read");
      else if (!expandZipBank(bytes, extended(chain, level), own, 0, budget))
        budget.fail(pathText(entry.path), "not an archive");
      appendList(out, own, names, level);
    } else if (isPatchOrZipName(n)) {
      std::string bytes;
      if (!readWholeFile(entry.path, bytes, kMaxPatchFileBytes)) {
        budget.fail(pathText(entry.path), "file cannot be read");
        continue;
      }
      // Charged after reading, when the true size is known; the read itself is limited by
      // kMaxPatchFileBytes.
      if (!budget.take(bytes.size(), pathText(entry.path))) return;
      // Equal file names within one chain are left as they are; writeImportEntries numbers them.
      out.push_back(ImportEntry{chain, n, std::move(bytes)});
    }
  }
}

namespace {

// Refers to the archive entry by index and keeps its own path parts, so leading folders can be
// removed without touching the archive's directory.
struct KeptEntry {
  std::size_t index;
  std::vector<std::string> parts;
};

std::vector<std::string> splitZipName(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed like the others. Empty parts are
  // dropped, "a//b.sy1" giving "a" and "b.sy1", which is why the caller may read the first
  // character of each part.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i > start) parts.emplace_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

// False means only that these bytes did not open as an archive. Damaged entries and reached caps
// are recorded in the budget and still return true.
bool expandZipBank(std::string_view bytes, const std::vector<std::string>& chain, std::vector<ImportEntry>& out,
                   int depth, ImportBudget& budget) {
  ZipArchive zip;
  if (!zip.open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) return false;
  // Entries the directory walk never reached do not arrive either.
  if (!zip.directoryComplete) budget.fail(joinChain(chain), "archive directory only partly readable");
  std::vector<KeptEntry> kept;
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    const std::string& name = zip.entries[i].name;
    if (name.empty() || name.back() == '/') continue;
    std::vector<std::string> parts = splitZipName(name);
    if (parts.empty()) continue;
    // One such part anywhere in the path drops the entry, which also removes paths containing
    // "..".
    if (std::any_of(parts.begin(), parts.end(),
                    [](const std::string& p) { return p[0] == '.' || p == kSkippedFolderName; }))
      continue;
    if (!isPatchOrZipName(parts.back())) continue;
    kept.push_back(KeptEntry{i, std::move(parts)});
  }
  // Strips wrapper folders shared by all kept entries. "Pack/Bass/a.sy1" and "Pack/Lead/b.sy1"
  // lose "Pack", then the first parts differ and the loop ends. Asking for two parts keeps the
  // file name from being stripped.
  while (!kept.empty()) {
    const std::string& first = kept.front().parts.front();
    const bool common = std::all_of(kept.begin(), kept.end(), [&first](const KeptEntry& k) {
      return k.parts.size() >= 2 && k.parts.front() == first;
    });
    if (!common) break;
    // The reference to the first part must not be used from here on, since this erase changes the
    // string it refers to; each round takes it anew.
    for (KeptEntry& k : kept) k.parts.erase(k.parts.begin());
  }
  for (const KeptEntry& k : kept) {
    if (budget.stopped()) return true;
    const ZipEntry& entry = zip.entries[k.index];
    std::vector<std::string> target = chain;
    target.insert(target.end(), k.parts.begin(), k.parts.end() - 1);
    const std::string& fileName = k.parts.back();
    const bool nested = hasZipExtension(fileName);
    // Too deep to be read: what it holds does not arrive, so the import is not complete.
    const std::string where = joinChain(extended(target, fileName));
    // The outermost archive has depth 0, so kImportMaxZipDepth + 1 levels of archives within it
    // are opened.
    if (nested && depth >= kImportMaxZipDepth + 1) {
      budget.fail(where, "archive nested too deep");
      continue;
    }
    // Every try counts, failed ones too, so damaged bombs cost bounded time as well. What is charged is
    // what the reader handles: a stored entry's data whatever size it declares, a deflated entry's
    // input and output. Beyond its cap the reader refuses before any work, so it costs at most the cap.
    const std::uint32_t cap = nested ? kZipMaxEntrySize : static_cast<std::uint32_t>(kMaxPatchFileBytes);
    const std::uint64_t handled = entry.method == kZipMethodStored
                                      ? entry.compressedSize
                                      : std::max(entry.size, entry.compressedSize);
    // A deflated patch that declares 5 MiB is charged 1 MiB, the patch cap.
    const std::uint64_t work = std::min<std::uint64_t>(handled, cap);
    // Checked before extraction, so the work charged for the whole import never exceeds the limit.
    if (budget.expanded + work > kImportMaxExpandBytes) {
      budget.stop(ImportCap::Expansion, where);
      return true;
    }
    if (nested && budget.nestedArchives >= kImportMaxNestedArchives) {
      budget.stop(ImportCap::NestedArchives, where);
      return true;
    }
    budget.expanded += work;
    std::vector<std::uint8_t> data;
    if (const ZipStatus status = zip.extractEntry(entry, data, cap); status != ZipStatus::kOk) {
      budget.fail(where, zipStatusText(status));
      continue;
    }
    const std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
    if (nested) {
      ++budget.nestedArchives;
      // The view points into this iteration's data, which outlives the call. No sibling names are
      // tracked inside an archive: a nested "Bass.zip" and a folder "Bass" beside it share one
      // target folder, where clashing files get numbers.
      if (!expandZipBank(view, extended(target, fileStem(fileName)), out, depth + 1, budget))
        budget.fail(where, "not an archive");
    } else {
      if (!budget.take(data.size(), where)) return true;
      out.push_back(ImportEntry{std::move(target), fileName, std::string(view)});
    }
  }
  return true;
}

ImportWriteResult writeImportEntries(const std::vector<ImportEntry>& entries, const fs::path& target) {
  ImportWriteResult result;
  for (const ImportEntry& entry : entries) {
    if (!isPatchFileName(entry.fileName)) continue;
    fs::path folder = target;
    bool ok = true;
    for (const std::string& part : entry.folders) {
      // Folder names arrive raw from disk or archive and are made fit for a path here, one part at
      // a time, so a separator inside a part cannot create another level.
      const fs::path element = pathFromText(sanitizeName(part));
      if (element.empty()) ok = false;
      folder /= element;
    }
    const fs::path file = pathFromText(patchFileName(entry.fileName));
    if (!ok || file.empty()) {
      ++result.failed;
      continue;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the write
    bool written = false;
    // Creating the file is itself the test for a free name, so an existing file is not
    // overwritten: with "Bass.sy1" present the patch becomes "Bass 2.sy1". Any other failure ends
    // the loop, as a new number would not cure it.
    for (int n = 1; n <= kMaxNumberedName; ++n) {
      const fs::path candidate = numberedPath(folder / file, n);
      if (candidate.empty()) break;
      const platform::CreateResult r = platform::writeNewFile(candidate, entry.bytes, false);
      if (r == platform::CreateResult::Exists) continue;
      written = r == platform::CreateResult::Created;
      break;
    }
    if (written)
      ++result.written;
    else
      ++result.failed;
  }
  return result;
}

namespace {

// Runs even after a cap stopped the collecting, so a partial import is written and reported with
// its reason. Sources that could not be read and files that could not be written add up in one
// failed count.
ImportResult finish(const std::vector<ImportEntry>& entries, const ImportBudget& budget, const fs::path& target) {
  const ImportWriteResult w = writeImportEntries(entries, target);
  ImportResult result;
  result.written = w.written;
  result.failed = w.failed + static_cast<int>(budget.unreadable);
  result.stoppedBy = budget.stoppedBy;
  result.stoppedAt = budget.stoppedAt;
  result.problem = budget.firstProblem;
  return result;
}

// Nothing could be imported at all (an unreadable source, or memory ran out).
ImportResult failure(std::string problem) noexcept {
  ImportResult result;
  result.failed = 1;
  result.problem = std::move(problem);
  return result;
}

}  // namespace

ImportResult importFolderTree(const fs::path& source, const fs::path& target) {
  try {
    ImportBudget budget;
    // Marks the source as visited, so a link further down that leads back to it is not followed.
    if (const auto id = platform::fileIdentity(source)) budget.visited.insert(*id);
    std::vector<ImportEntry> entries;
    collectImportEntries(source, {}, entries, nullptr, budget);
    // Writing begins once everything has been read, so a target inside the source folder does not
    // feed new files into the walk.
    return finish(entries, budget, target);
  } catch (...) {
    return failure("out of memory");
  }
}

ImportResult importZipFile(const fs::path& archive, const std::vector<std::string>& chain, const fs::path& target) {
  try {
    ImportBudget budget;
    std::string bytes;
    // A file that is no archive it can read holds no patch for it, as an archive without one does.
    if (!readWholeFile(archive, bytes, kMaxArchiveBytes)) return {};
    std::vector<ImportEntry> entries;
    if (!expandZipBank(bytes, chain, entries, 0, budget)) return {};
    // The chain was already put in front of each entry's folders, so the target here is the folder
    // in which the chain begins.
    return finish(entries, budget, target);
  } catch (...) {
    return failure("out of memory");
  }
}

}  // namespace vey
