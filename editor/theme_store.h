// The process-wide store of the user's theme choices (the current theme and the saved ones), shared by
// every editor in the process and kept in "themes.json" in the data root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/themes.h"

namespace vey::themes {

inline constexpr std::string_view kStoreFileName = "themes.json";
// A store bigger than this is refused like a damaged one (and kept).
inline constexpr std::uint64_t kMaxStoreFileBytes = 4u << 20;
// How long after a change of the current theme the store is written.
inline constexpr std::uint64_t kStoreSaveDelayMs = 400;

// The whole file text of a store.
std::string storeToJson(const Colors& current, const std::vector<Named>& saved);

// Reads a store's file text, all or nothing: current and saved are touched only on success.
bool parseStoreJson(std::string_view text, Colors& current, std::vector<Named>& saved);

// Removes every entry of exactly that name (letter case counts), keeping the order of the others.
void removeNamed(std::vector<Named>& list, std::string_view name);

struct Store {
  std::filesystem::path path;  // empty: no data root, so the store lives in memory only
  Colors current = builtins()[0].colors;
  std::vector<Named> saved;
  std::uint64_t saveDue = 0;  // tick count in ms at which a deferred save is due; 0 = none

  // A store for "themes.json" in the data root; an empty or relative root keeps it in memory only. It
  // reads nothing yet.
  explicit Store(const std::filesystem::path& dataRoot);

  // The process's store, made on first use for the data root of this installation and loaded once then,
  // so that a first save never writes a store that has not seen the user's file.
  static Store& instance();

  // Replaces current and saved from the file, all or nothing.
  bool load();
  // Writes the store, under the file's lock, over what the file holds now: only what changed here since
  // this store last read or wrote the file (saved themes added, replaced or deleted, the current theme)
  // goes in, so another process's saves survive; the store then holds the result. A file that exists but
  // cannot be read is kept aside under the first free name of "themes.json.bak", "themes.json.bak2", ...
  // and the store is written whole.
  bool save();
  // Keeps colours under a trimmed, non-empty name (replacing that name), sorts by name and saves.
  bool saveNamed(const Colors& colors, std::string_view name);

  // The current theme as a user chose it: a change schedules a save kStoreSaveDelayMs after it; equal colours
  // schedule nothing. True when the colours changed.
  bool setCurrent(const Colors& colors, std::uint64_t nowMs);
  // Saves when a scheduled save is due at nowMs (or at once with `flush`); false when nothing was due.
  bool saveIfDue(std::uint64_t nowMs);
  bool flush();

private:
  // The file as this store last read or wrote it: what save compares with to find this process's changes.
  Colors fileCurrent_ = builtins()[0].colors;
  std::vector<Named> fileSaved_;
};

// The names a damaged store is kept under, tried in turn; once all are taken the last one is replaced.
inline constexpr int kMaxDamagedStoreCopies = 100;

// The user's theme files of this installation, read afresh, after making sure the process's store exists.
std::vector<Named> userThemes();

}  // namespace vey::themes
