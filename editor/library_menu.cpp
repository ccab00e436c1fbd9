// The library browser's context menu and import commands. Every answer arrives after a modal dialog,
// while which the library may have been rescanned: banks are found again by their folder, and a patch
// file is taken afresh from the catalog, only while its slot still holds the patch the menu showed.
#include "editor/library_menu.h"

#include <climits>
#include <system_error>

#include "editor/editor_core.h"
#include "storage/data_paths.h"
#include "vst/string_convert.h"

namespace fs = std::filesystem;

namespace vey {

// Shows the library browser's menus and carries out export, deletion and import. A click becomes a
// LibraryMenuTarget with the bank's folder and, for a patch, its slot and name; the menu, dialog
// and question callbacks carry copies of it or of its fields. Exports and deletions look the bank
// or patch up again before they act, then report by status text or message box. Deletions and
// imports also refresh the browser, so its model must not be held across them. Either function of
// a RecycleBin may be empty, since the code tests each before calling it.
RecycleBin RecycleBin::system() { return {isRecycleBinAvailable, moveToRecycleBin}; }

namespace {

constexpr std::u16string_view kCaption = u"Tavelo";
constexpr MessageBoxKind kAskBeforeDeleting = MessageBoxKind::YesNoWarning;  // No is the default


// Both words bring their own leading space: 1 gives "1 patch", while 0 and 2 take the plural.
std::u16string counted(long long n, std::u16string_view one, std::u16string_view many) {
  return decimal(n) + std::u16string(n == 1 ? one : many);
}

int saturatingAppend(int value, char digit) {
  const int d = digit - '0';
  // Tested before multiplying, so nothing overflows: 214748364 with the digit 7 gives 2147483647
  // exactly, while with 8 the limit is (2147483647 - 8) / 10 = 214748363 and the result sticks at
  // INT_MAX.
  return value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
}

std::u16string inQuotes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out += u'\u201C';
  out += text;
  out += u'\u201D';
  return out;
}

bool validBank(const browser::BrowserModel& m, int bank) {
  return bank >= 0 && bank < static_cast<int>(m.banks.size());
}

// The slot's file as the catalog holds it now, when the slot is still the patch the menu was opened on
// in a writable bank; empty otherwise.
std::string currentPatchFile(EditorCore& core, const LibraryMenuTarget& t) {
  const int bank = core.browser().bankIndexBySource(t.source);
  if (!validBank(core.browser().model(), bank) || !core.hostApi.presetFile) return {};
  const browser::BrowserBank& b = core.browser().model().banks[static_cast<std::size_t>(bank)];
  if (b.readOnly || t.slot < 0 || t.slot >= static_cast<int>(b.slots.size())) return {};
  // A rescan can put another patch in the same slot: with "Pad" remembered and "Bass" there now,
  // the empty answer keeps "Bass" from being deleted.
  if (b.slots[static_cast<std::size_t>(t.slot)].empty() || b.slots[static_cast<std::size_t>(t.slot)] != t.slotName)
    return {};
  const char* file = core.hostApi.presetFile(core.hostApi.context, bank, t.slot);
  return file ? std::string(file) : std::string();
}

// A permanent, non-throwing removal of a patch file (a link goes itself, a folder never).
bool removeFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || fs::is_directory(st)) return false;
  fs::remove(path, ec);
  // The left side reads remove's error before the second lookup reuses ec. That lookup makes
  // success mean that the name is really gone.
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

// A line "patches=" sets the count, a line with '!' adds a problem, and any other non-empty line
// counts as one bank. The lines "patches=12", "A" and "!x.zip" give 12 patches, one bank and the
// problem "x.zip".
ImportReport parseImportReport(std::string_view text) {
  ImportReport r;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (line.starts_with("patches=")) {
      int value = 0;
      for (std::size_t k = 8; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k)
        value = saturatingAppend(value, line[k]);
      r.patches = value;
    } else if (line.starts_with('!')) {
      r.problems.emplace_back(line.substr(1));
    } else if (!line.empty() && r.banks < INT_MAX) {
      ++r.banks;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return r;
}

bool EditorCore::showLibraryMenu(float x, float y, int screenX, int screenY) {
  tips_.dismissTooltip();
  const browser::BrowserModel& model = browser_.model();
  // The tooltip is dismissed even when this returns false. Inside the area the result is true,
  // also when the menu ends up without items.
  if (!browser_.isOpen() || x < 6 || x >= 764 || y < 34 || y >= 478) return false;
  LibraryMenuTarget target;
  Menu menu;
  const int bank = model.bankAt(x, y);
  if (validBank(model, bank)) {
    const browser::BrowserBank& b = model.banks[static_cast<std::size_t>(bank)];
    // In write mode a read-only bank gets no commands at all, not even export.
    if (!(browser_.writeMode() && b.readOnly)) {
      target.source = b.source;
      menu.push_back(MenuItem::command(u"Export bank...", int(LibraryMenuCommand::ExportBank)));
      menu.push_back(MenuItem::command(u"Show in Explorer", int(LibraryMenuCommand::ShowInExplorer)));
      if (!b.readOnly) {
        menu.push_back(MenuItem::line());
        menu.push_back(MenuItem::command(u"Delete bank...", int(LibraryMenuCommand::DeleteBank)));
      }
    }
  } else if (bank == browser::kNoBank && validBank(model, model.selectedBank) && hostApi.presetFile) {
    // The point is on no bank here, so the slot under it is looked up in the selected bank.
    const int selected = model.selectedBank;
    const browser::BrowserBank& b = model.banks[static_cast<std::size_t>(selected)];
    const int slot = model.slotAt(x, y);
    if (slot >= 0 && slot < static_cast<int>(b.slots.size()) && !b.slots[static_cast<std::size_t>(slot)].empty()) {
      target.source = b.source;
      target.slot = slot;
      target.slotName = b.slots[static_cast<std::size_t>(slot)];
      target.label = browser::slotLabel(slot, target.slotName);
      // This path serves Show in Explorer only; a deletion asks the host for the file again.
      target.file = apiText(hostApi.presetFile(hostApi.context, selected, slot));
      menu.push_back(MenuItem::command(u"Show in Explorer", int(LibraryMenuCommand::ShowInExplorer)));
      if (!b.readOnly) {
        menu.push_back(MenuItem::line());
        menu.push_back(MenuItem::command(u"Delete", int(LibraryMenuCommand::DeletePatch)));
      }
    }
  }
  // The lambda keeps its own copy of target, because this one ends with the function and the
  // answer may come later.
  trackPopupMenu(menu, screenX, screenY, [this, target](int id) { onLibraryMenuCommand(id, target); });
  return true;
}

void EditorCore::onLibraryMenuCommand(int id, const LibraryMenuTarget& t) {
  // Exporting and deleting a bank do nothing for a patch target, nor does DeletePatch for a bank
  // target; an id that matches no command only repaints.
  const bool onSlot = t.slot >= 0;
  switch (id) {
    case int(LibraryMenuCommand::ExportBank):
      if (onSlot) break;
      chooseFolder(u"Export bank: a folder holding its patches is created in the folder you choose",
                   [this, source = t.source](const std::u16string& folder) { onExportFolderChosen(folder, source); });
      break;
    case int(LibraryMenuCommand::ShowInExplorer):
      showInExplorer(onSlot ? t.file : t.source);
      break;
    case int(LibraryMenuCommand::DeleteBank): {
      if (onSlot) break;
      const int bank = browser_.bankIndexBySource(t.source);
      if (!validBank(browser_.model(), bank)) break;
      const browser::BrowserBank& b = browser_.model().banks[static_cast<std::size_t>(bank)];
      long long n = 0;
      // Empty names are free slots and are not counted: "Pad", "" and "Bass" make 2 patches.
      for (const std::string& name : b.slots) n += name.empty() ? 0 : 1;
      std::u16string text = inQuotes(vst::utf8ToUtf16(b.name)) + u" (" + counted(n, u" patch", u" patches");
      if (recycleBin.available && recycleBin.available(pathFromText(b.source)))
        text += u") will be moved to the Recycle Bin.";
      else
        text += u") will be deleted: this drive has no Recycle Bin. This can't be undone.";
      // source and shortName are copied because b refers into the model, which a rescan during the
      // question may replace.
      messageBox(text, u"Delete bank?", kAskBeforeDeleting,
                 [this, source = t.source, shortName = b.shortName](int answer) {
                   onDeleteBankAnswer(answer, source, shortName);
                 });
      break;
    }
    case int(LibraryMenuCommand::DeletePatch): {
      if (!onSlot) break;
      const std::string file = currentPatchFile(*this, t);
      if (file.empty()) break;
      const fs::path path = pathFromText(file);
      // Only a patch that the bin does not take leads to the question below. After a successful
      // move the host scans first and the browser refreshes second, since the file did not go
      // through the host.
      if (recycleBin.move && recycleBin.move(path)) {
        setStatus(t.label + u" moved to the Recycle Bin", 1500);
        if (hostApi.scanLibrary) hostApi.scanLibrary(hostApi.context);
        browser_.pollAndRefreshLibrary();
        break;
      }
      // Never gone for good without asking, as a bank is not.
      const bool bin = recycleBin.available && recycleBin.available(path);
      // Here bin is true when the drive has a bin but the move did not succeed, and false when it
      // has none, and the question names the case.
      const std::u16string text =
          inQuotes(t.label) + (bin ? u" could not be moved to the Recycle Bin and will be deleted. This can't be undone."
                                 : u" will be deleted: this drive has no Recycle Bin. This can't be undone.");
      messageBox(text, u"Delete patch?", kAskBeforeDeleting,
                 [this, t](int answer) { onDeletePatchAnswer(answer, t); });
      break;
    }
    default:
      break;
  }
  invalidateAll();
}

void EditorCore::onExportFolderChosen(const std::u16string& folder, const std::string& source) {
  const int bank = browser_.bankIndexBySource(source);
  std::string result;
  // The temporary UTF-8 string lives until the whole expression ends, so its pointer holds for the
  // call. A vanished bank, a null entry and an empty answer all end in the same warning.
  if (bank >= 0 && hostApi.exportBank)
    result = apiText(hostApi.exportBank(hostApi.context, bank, vst::utf16ToUtf8(folder).c_str()));
  if (result.empty()) {
    messageBox(u"Unable to export this bank.", kCaption, MessageBoxKind::Warning);
    return;
  }
  setStatus(u"bank exported as " + vst::utf8ToUtf16(pathText(pathFromText(result).filename())), 4000);
  showInExplorer(result);
}

void EditorCore::onDeleteBankAnswer(int answer, const std::string& source, const std::u16string& shortName) {
  if (answer != kIdYes) return;
  const int bank = browser_.bankIndexBySource(source);
  // 0 also stands for a vanished bank or a null entry, so both end in the warning. The status
  // follows the host's answer, not what the question announced: 1 for the bin, 2 for a permanent
  // deletion.
  const std::int32_t r = bank >= 0 && hostApi.deleteBank ? hostApi.deleteBank(hostApi.context, bank) : 0;
  if (r == 1)
    setStatus(u"bank " + shortName + u" moved to the Recycle Bin", 1500);
  else if (r == 2)
    setStatus(u"bank " + shortName + u" deleted", 1500);
  else
    messageBox(u"Unable to delete this bank.", kCaption, MessageBoxKind::Warning);
  browser_.pollAndRefreshLibrary();
  invalidateAll();
}

void EditorCore::onDeletePatchAnswer(int answer, const LibraryMenuTarget& t) {
  if (answer != kIdYes) return;
  // The question was modal too: the slot is checked once more.
  const std::string file = currentPatchFile(*this, t);
  // If the slot changed while the question was open, nothing is deleted and no status is set, but
  // the browser is still refreshed.
  if (!file.empty()) {
    setStatus(removeFile(pathFromText(file)) ? t.label + u" deleted" : u"delete failed", 1500);
    if (hostApi.scanLibrary) hostApi.scanLibrary(hostApi.context);
  }
  browser_.pollAndRefreshLibrary();
  invalidateAll();
}

void EditorCore::showImportDialog(int screenX, int screenY) {
  const Menu menu{MenuItem::command(u"Import .sy1 or ZIP bank...", int(ImportMenuCommand::ImportFile)),
                  MenuItem::command(u"Import folder...", int(ImportMenuCommand::ImportFolder))};
  trackPopupMenu(menu, screenX, screenY, [this](int id) { onImportMenuCommand(id); });
}

void EditorCore::onImportMenuCommand(int id) {
  if (!hostApi.importPaths) return;
  // One callback serves both dialogs, so importPaths receives a single path, be it a file or a
  // folder.
  const PathCallback chosen = [this](const std::u16string& path) { onImportPathChosen(path); };
  if (id == int(ImportMenuCommand::ImportFile))
    chooseFile(FileDialogMode::Import, chosen);
  else if (id == int(ImportMenuCommand::ImportFolder))
    chooseFolder(u"Choose a folder containing Tavelo .sy1 presets", chosen);
}

void EditorCore::onImportPathChosen(const std::u16string& path) {
  std::string report;
  if (hostApi.importPaths) report = apiText(hostApi.importPaths(hostApi.context, vst::utf16ToUtf8(path).c_str()));
  const ImportReport r = parseImportReport(report);
  // With 12 patches, one bank and one problem the status reads "imported 12 patches into 1 bank (1
  // skipped)". An empty report, which a null entry also leaves, goes to the message box.
  if (r.patches != 0 || r.banks != 0) {
    std::u16string text = u"imported " + counted(r.patches, u" patch", u" patches") + u" into " +
                          counted(r.banks, u" bank", u" banks");
    if (!r.problems.empty()) text += u" (" + decimal(static_cast<long long>(r.problems.size())) + u" skipped)";
    setStatus(std::move(text), 1500);
  } else {
    // Only the first problem is shown; the general text stands in when the report names none.
    const std::u16string why =
        r.problems.empty()
            ? std::u16string(u"Already in the library, not a bank folder / zip / .sy1, or no .sy1 presets inside.")
            : vst::utf8ToUtf16(r.problems.front());
    messageBox(u"Nothing was imported.\n\n" + why, kCaption, MessageBoxKind::Information);
  }
  browser_.refreshLibrary();
  invalidateAll();
}

}  // namespace vey
