/*
 * Turns the theme store into JSON and back, and keeps the copy in memory in step with a file that
 * other processes also write. The store remembers the file's content as of its last successful
 * load or save, and save compares against that to find its own changes and merge them into what
 * the file holds now. A new current theme only sets a deadline, which saveIfDue or flush later
 * turns into a save, while saveNamed writes at once. With an empty path, load and save return
 * false and the store works in memory only.
 */
#include "editor/theme_store.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "editor/json.h"
#include "editor/theme_text.h"
#include "storage/data_paths.h"
#include "storage/file_io.h"
#include "storage/text_encoding.h"

namespace vey::themes {

std::string storeToJson(const Colors& current, const std::vector<Named>& saved) {
  std::string out = "{\"current\":" + colorsToJson(current) + ",\"saved\":[";
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":" + jsonQuote(saved[i].name, JsonQuoteRule::kEscapeControls) +
           ",\"colors\":" + colorsToJson(saved[i].colors) + "}";
  }
  out += "]}";
  return out;
}

// name must not view a string inside list, because erasing moves the entries while they are still
// being compared with it.
void removeNamed(std::vector<Named>& list, std::string_view name) {
  std::erase_if(list, [&](const Named& entry) { return entry.name == name; });
}

// One malformed entry rejects the whole text, so the themes collect in a local list and the
// outputs are assigned only after the last check.
bool parseStoreJson(std::string_view text, Colors& current, std::vector<Named>& saved) {
  json::Value root;
  if (!json::parseDocument(text, root) || root.kind != json::Kind::Object) return false;
  const json::Value* cur = root.find("current");
  const json::Value* list = root.find("saved");
  if (!cur || cur->kind != json::Kind::Object || !list || list->kind != json::Kind::Array) return false;
  std::vector<Named> themes;
  themes.reserve(list->items.size());
  for (const json::Value& item : list->items) {
    if (item.kind != json::Kind::Object) return false;
    const json::Value* name = item.find("name");
    const json::Value* colors = item.find("colors");
    if (!name || name->kind != json::Kind::String || !colors || colors->kind != json::Kind::Object) return false;
    themes.push_back({name->text, parseColors(*colors)});
  }
  current = parseColors(*cur);
  saved = std::move(themes);
  return true;
}

Store::Store(const std::filesystem::path& dataRoot) {
  if (!dataRoot.empty() && !dataRoot.is_relative()) path = dataRoot / std::string(kStoreFileName);
}

// The static's initializer runs once, even with several threads calling. A failed load is ignored
// and leaves the built-in colours and no saved themes.
Store& Store::instance() {
  static Store store = [] {
    Store s(getDataPaths().dataRoot);
    s.load();
    return s;
  }();
  return store;
}

std::vector<Named> userThemes() {
  Store::instance();
  return loadUserThemes(getDataPaths().dataRoot);
}

bool Store::load() {
  if (path.empty()) return false;
  std::string bytes;
  if (readFileCapped(path, kMaxStoreFileBytes, bytes) != ReadStatus::Ok) return false;
  if (!parseStoreJson(bytes, current, saved)) return false;
  // Later saves measure their changes from this copy, so it is taken only after a complete parse.
  fileCurrent_ = current;
  fileSaved_ = saved;
  return true;
}

namespace {

bool sortedByName(const Named& a, const Named& b) { return nameLess(a.name, b.name); }

// The colours saved under each name, in list order.
std::map<std::string, std::vector<Colors>> byName(const std::vector<Named>& list) {
  std::map<std::string, std::vector<Colors>> out;
  for (const Named& entry : list) out[entry.name].push_back(entry.colors);
  return out;
}

// The file's saved themes with this store's changes since `before` (what the file held when the store
// last read or wrote it) carried over from `after`: a name whose entries differ takes the store's
// entries, or goes when the store has none left.
std::vector<Named> mergeSaved(const std::vector<Named>& before, const std::vector<Named>& after,
                              std::vector<Named> file) {
  // Grouping by name compares all colours under a name together, so duplicate names count as one
  // unit.
  const auto old = byName(before);
  const auto now = byName(after);
  std::set<std::string> changed;
  for (const auto& [name, colors] : old)
    if (auto it = now.find(name); it == now.end() || it->second != colors) changed.insert(name);
  // The first pass finds deleted and altered names; this one adds the names that are new in the
  // store.
  for (const auto& [name, colors] : now)
    if (auto it = old.find(name); it == old.end() || it->second != colors) changed.insert(name);
  if (changed.empty()) return file;
  // Example: before has A red and B blue, the store now has only A green, and the file has A, B
  // and C. A and B are dropped here, then A green is appended; C stays as another process wrote
  // it.
  std::erase_if(file, [&](const Named& entry) { return changed.count(entry.name) != 0; });
  bool added = false;
  for (const Named& entry : after)
    if (changed.count(entry.name) != 0) {
      file.push_back(entry);
      added = true;
    }
  if (added) std::stable_sort(file.begin(), file.end(), sortedByName);
  return file;
}

// Moves a file that cannot be read out of the way, keeping its bytes for the user.
bool keepAside(const std::filesystem::path& path) {
  std::filesystem::path copy;
  for (int n = 1; n <= kMaxDamagedStoreCopies; ++n) {
    copy = path;
    copy += n == 1 ? std::string(".bak") : ".bak" + std::to_string(n);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as a taken name.
    if (std::filesystem::symlink_status(copy, ec).type() == std::filesystem::file_type::not_found) break;
  }
  return platform::replaceFile(path, copy);
}

}  // namespace

bool Store::save() {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Other processes write the same file: the read, the merge and the replace happen under one lock, or
  // a save here would drop what they saved since this store read the file.
  return withFileLock(path, [&] {
    // The merge works on copies: if writing fails, the store and its remembered file state stay as
    // they were, and the next save finds the same changes again.
    Colors nextCurrent = current;
    std::vector<Named> nextSaved = saved;
    std::string bytes;
    const ReadStatus status = readFileCapped(path, kMaxStoreFileBytes, bytes);
    Colors fileCurrent;
    std::vector<Named> fileSaved;
    // A missing file takes neither branch, so the store is written whole.
    if (status == ReadStatus::Ok && parseStoreJson(bytes, fileCurrent, fileSaved)) {
      // Unchanged here since the last load or save means another process's choice wins; otherwise
      // this store's colours do.
      if (current == fileCurrent_) nextCurrent = fileCurrent;
      nextSaved = mergeSaved(fileSaved_, saved, std::move(fileSaved));
    } else if (status != ReadStatus::Missing && !keepAside(path)) {
      return false;  // the only copy of what the file held is not overwritten
    }
    if (!replaceFileAtomically(path, storeToJson(nextCurrent, nextSaved))) return false;
    // The store now also holds themes merged in from other processes, and the remembered state
    // must match, or the next save would take them for local changes.
    current = nextCurrent;
    saved = std::move(nextSaved);
    fileCurrent_ = current;
    fileSaved_ = saved;
    return true;
  });
}

bool Store::saveNamed(const Colors& colors, std::string_view name) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (name.empty()) return false;
  // An owned copy, as name may view a string in saved, which the next line alters.
  const std::string trimmed(name);
  removeNamed(saved, trimmed);
  saved.push_back({trimmed, colors});
  std::stable_sort(saved.begin(), saved.end(), sortedByName);
  // When writing fails, the theme still stays in the list in memory.
  return save();
}

bool Store::setCurrent(const Colors& colors, std::uint64_t nowMs) {
  if (current == colors) return false;
  current = colors;
  // Each change moves the deadline: changes at 1000 and 1300 ms give one save, due at 1700. The
  // minimum of 1 keeps a sum that wraps to 0 from reading as "none".
  saveDue = std::max<std::uint64_t>(nowMs + kStoreSaveDelayMs, 1);
  return true;
}

bool Store::saveIfDue(std::uint64_t nowMs) {
  if (saveDue == 0 || nowMs < saveDue) return false;
  return flush();
}

bool Store::flush() {
  if (saveDue == 0) return false;
  // Cleared before the attempt, so a failed save is not repeated on every later call. True means a
  // save was due and tried, not that it was written.
  saveDue = 0;
  save();
  return true;
}

}  // namespace vey::themes
