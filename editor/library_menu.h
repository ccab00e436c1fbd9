// The library browser's context menu (export, show in Explorer and delete a bank; show and delete a
// patch file) and its import commands (a file or ZIP bank, or a folder), as data and decisions: what each
// menu holds where it opens, what it carries to its answer, and how the model's import report reads.
// The commands themselves are the editor core's (editor/library_menu.cpp).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vey {

enum class LibraryMenuCommand { ExportBank = 1, ShowInExplorer = 2, DeleteBank = 3, DeletePatch = 4 };
enum class ImportMenuCommand { ImportFile = 1, ImportFolder = 2 };

// What was under the pointer when the library menu opened, carried to its answer: the model may be
// rebuilt while the menu is open, so the bank is found again by its folder and the slot checked again.
struct LibraryMenuTarget {
  std::string source;    // the bank's folder (a bank row or the bank of a slot)
  int slot = -1;         // -1 for a bank row
  std::string file;      // the slot's file when the menu opened
  std::string slotName;  // the slot's patch name when the menu opened
  std::u16string label;  // the slot's label ("007:Brass Pad")
};

// The model's import report: "patches=N", one line per bank that received patches, "!" before each
// problem. Counts stop at the largest int.
struct ImportReport {
  int patches = 0;
  int banks = 0;
  std::vector<std::string> problems;  // UTF-8, in report order
};
ImportReport parseImportReport(std::string_view text);

// The Recycle Bin as the library commands use it: the system's unless a test puts its own in place.
struct RecycleBin {
  std::function<bool(const std::filesystem::path&)> available;
  std::function<bool(const std::filesystem::path&)> move;  // true only when the item went to the bin
  static RecycleBin system();
};

}  // namespace vey
