// Bank and slot operations of the library browser: load a preset from a slot, save the current patch into
// one, create, delete and export banks, swap presets within a bank and copy them between banks, keeping the
// current program on the slot that holds its patch. The factory bank is read, copied from and exported,
// never written. No operation loses a patch: writes go through a temporary file, a swap that fails part way
// is undone, and a deletion removes only the patch files the bank showed (and the folder once empty).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "plugin/library.h"
#include "storage/patch_text.h"

namespace vey {

class SynthEditorCore;

// The file calls the operations make; tests swap one for a failing one.
struct BankFileOps {
  // Writes a whole file in place of the target, or leaves the target as it was.
  bool (*writeFile)(const std::filesystem::path& target, std::string_view bytes);
  // Renames a file to a name where nothing exists.
  bool (*renameNoReplace)(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies a file to a name where nothing exists.
  bool (*copyNoReplace)(const std::filesystem::path& from, const std::filesystem::path& to);
  // Whether deleting this path offers the Recycle Bin (then nothing is ever deleted for good).
  bool (*recycleOffered)(const std::filesystem::path& path);
};
const BankFileOps& systemBankFileOps();
// The calls in use (the system's unless a test set others).
BankFileOps& bankFileOps();

inline constexpr std::string_view kSlotFileFormat = "%03d.sy1";
inline constexpr std::string_view kNewBankName = "New Bank";

// True when nothing at all is at the path (no file, folder or link, dangling or not).
bool nothingAt(const std::filesystem::path& path);
// "001.sy1" for slot 0.
std::string slotFileName(int slot);
// ":factory" for the read-only bank, else the bank id of its folder below the root.
std::string bankIdOf(const Library& library, const Bank& bank);

// Stores a patch as the slot's numbered file. Refused for the factory bank, for a numbered name that holds
// another slot's file, and when the write fails (the old file then stays whole). The slot's previous file
// goes unless another slot still shows it. Updates the catalog.
bool writeSlot(Library& library, int bank, int slot, const Patch& patch);
// The slot's file as path text; "" for an invalid bank or slot or an empty slot.
std::string slotFile(Library& library, int bank, int slot);
// A new, empty bank folder below the root; its catalog index, -1 on failure.
int createBank(Library& library, std::string_view name);
// Exchanges two slots and stores every filled slot under its numbered name; slot b may be empty. On any
// failure every file goes back to where it was. Rescans.
bool swapSlotFiles(Library& library, int bank, int a, int b);
// Copies a slot into the first free slot of a bank: that slot, -1 when there is none, -2 for invalid
// arguments or a failed copy.
int copySlotFile(Library& library, int srcBank, int srcSlot, int dstBank);
enum DeleteResult : std::int32_t { kDeleteFailed = 0, kDeleteRecycled = 1, kDeletedPermanently = 2 };
// Deletes a user bank's patch files (the whole folder when nothing else is left in it; only the link for a
// bank that is a link). A bank that resolves outside the root loses nothing. Success only when the bank is
// gone from the disk; otherwise a notice names what stayed. Rescans.
std::int32_t deleteBankFiles(Library& library, int bank);
// Copies a bank's patch files into a new folder inside the destination: its path text, "" on failure.
std::string exportBank(Library& library, int bank, const std::filesystem::path& destination);

// The same operations on the controller's model, keeping name, counters and current program up to date.
bool loadPreset(SynthEditorCore& core, int bank, int slot);
bool savePreset(SynthEditorCore& core, int bank, int slot, std::string_view name);
bool swapPresets(SynthEditorCore& core, int bank, int a, int b);
int copyPreset(SynthEditorCore& core, int srcBank, int srcSlot, int dstBank);
std::int32_t deleteBank(SynthEditorCore& core, int bank);

}  // namespace vey
