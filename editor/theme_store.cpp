/*
 * Keeps the theme choices in memory and moves them to and from one JSON file. Loading parses into
 * temporaries and records when an existing file was refused; saving uses that record to move the
 * refused file aside before writing a new one. A change of the current theme only sets a due time,
 * and the write follows when saveIfDue is called late enough or flush is called, while saveNamed
 * writes at once.
 */
#include "editor/theme_store.h"

#include <algorithm>
#include <system_error>

#include "editor/json.h"
#include "editor/theme_text.h"
#include "storage/data_paths.h"
#include "storage/file_io.h"

namespace vey::themes {

std::string storeToJson(const Colors& current, const std::vector<Named>& saved) {
  std::string out = "{\"current\":" + colorsToJson(current) + ",\"saved\":[";
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":" + jsonQuote(saved[i].name) + ",\"colors\":" + colorsToJson(saved[i].colors) + "}";
  }
  out += "]}";
  return out;
}

void removeNamed(std::vector<Named>& list, std::string_view name) {
  std::erase_if(list, [&](const Named& entry) { return entry.name == name; });
}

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
    // A wrong kind refuses the whole store, but a malformed colour inside an object just falls
    // back to the default theme's value.
    themes.push_back({name->text, parseColors(*colors)});
  }
  current = parseColors(*cur);
  saved = std::move(themes);
  return true;
}

Store::Store(const std::filesystem::path& dataRoot) {
  if (!dataRoot.empty() && !dataRoot.is_relative()) path = dataRoot / std::string(kStoreFileName);
}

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
  const ReadStatus status = readFileCapped(path, kMaxStoreFileBytes, bytes);
  // With no file there is nothing to lose, so a later save may write without a backup.
  if (status == ReadStatus::Missing) {
    unreadFile_ = false;
    return false;
  }
  auto refuse = [&] {
    unreadFile_ = true;
    return false;
  };
  if (status != ReadStatus::Ok) return refuse();
  if (!parseStoreJson(bytes, current, saved)) return refuse();
  unreadFile_ = false;
  return true;
}

bool Store::save() {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (unreadFile_) {
    // The file we could not read is kept aside once; while an earlier copy is there, it is not replaced.
    std::filesystem::path backup = path;
    backup += ".bak";
    // An error while checking counts as an existing copy, so an unknown state is not overwritten.
    if (std::filesystem::exists(backup, ec) || ec) return false;
    std::filesystem::rename(path, backup, ec);
    // A failed rename is tolerated only when the file is confirmed gone; otherwise the write below
    // would replace contents that were not kept.
    if (ec && (std::filesystem::exists(path, ec) || ec)) return false;
    unreadFile_ = false;
  }
  return replaceFileAtomically(path, storeToJson(current, saved));
}

bool Store::saveNamed(const Colors& colors, std::string_view name) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (name.empty()) return false;
  const std::string trimmed(name);
  removeNamed(saved, trimmed);
  saved.push_back({trimmed, colors});
  // "Sea" and "sea" can both be saved, as removal is case-sensitive; they rank equal here, and the
  // stable sort leaves the newer one last.
  std::stable_sort(saved.begin(), saved.end(), [](const Named& a, const Named& b) { return nameLess(a.name, b.name); });
  return save();
}

bool Store::setCurrent(const Colors& colors, std::uint64_t nowMs) {
  if (current == colors) return false;
  current = colors;
  // Each change restarts the delay: changes at 1000 and 1200 ms give one save due at 1600. The
  // floor of 1 matters if the sum wraps to 0, which means no save.
  saveDue = std::max<std::uint64_t>(nowMs + kStoreSaveDelayMs, 1);
  return true;
}

bool Store::saveIfDue(std::uint64_t nowMs) {
  if (saveDue == 0 || nowMs < saveDue) return false;
  return flush();
}

bool Store::flush() {
  if (saveDue == 0) return false;
  // Cleared before saving and whatever the outcome, so true means that a write was attempted, not
  // that it succeeded.
  saveDue = 0;
  save();
  return true;
}

}  // namespace vey::themes
