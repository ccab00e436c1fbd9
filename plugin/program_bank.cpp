// The program bank: loading, names, the block and the send rules.
#include "plugin/program_bank.h"

#include <algorithm>
#include <cstdio>

#include "plugin/library.h"
#include "storage/bank_catalog.h"
#include "storage/data_paths.h"

namespace vey {

namespace fs = std::filesystem;

// Turns one bank of the preset library into patches in memory and into the block of plain numbers
// that the processor takes for host program changes. loadProgramBank finds the folder of a bank
// id, reads it through a BankCatalog and clamps the values; buildProgramBankBlock copies flags and
// values from the result. sync drives both: it loads again when the bank id or the library
// generation differs from the last load, and otherwise offers the kept block until send returns
// true. connected has to follow each new connection, since a block once taken is not offered
// again.
std::string bankFolder(const fs::path& root, std::string_view bankId) { return bankFolderForId(root, bankId); }

ProgramBank loadProgramBank(const fs::path& root, const fs::path& factoryFolder, std::string_view bankId) {
  ProgramBank bank;
  try {
    BankCatalog catalog;
    if (bankId == kFactoryBankId) {
      catalog.loadFolder(factoryFolder);
    } else if (!root.empty()) {
      const std::string folder = bankFolder(root, bankId);
      if (!folder.empty()) catalog.loadFolder(pathFromText(folder));
    }
    if (catalog.banks.empty()) return bank;
    for (int slot = 0; slot < kProgramCount; ++slot) {
      Patch patch;
      // A slot that is empty or fails to load keeps used at 0 and its default patch; the other
      // slots still load.
      if (!catalog.loadSlotPatch(0, slot, patch)) continue;
      for (int i = 0; i < tv::kParamCount; ++i) {
        const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(i)];
        auto& v = patch.values[static_cast<std::size_t>(i)];
        v = std::clamp(v, row.minValue, row.maxValue);
      }
      bank.patches[static_cast<std::size_t>(slot)] = std::move(patch);
      bank.used[static_cast<std::size_t>(slot)] = 1;
    }
    return bank;
  } catch (...) {
    // The bank may be half filled when something throws, so a fresh empty one is returned.
    return ProgramBank{};
  }
}

std::string programListName(const ProgramBank& bank, int slot) {
  if (slot < 0 || slot >= kProgramCount) return {};
  char number[8];
  std::snprintf(number, sizeof number, "%03d:", slot + 1);
  const auto i = static_cast<std::size_t>(slot);
  return std::string(number) + (bank.used[i] == 1 ? bank.patches[i].name : std::string("----"));
}

ProgramBankBlock buildProgramBankBlock(const ProgramBank& bank) {
  ProgramBankBlock block;
  for (std::size_t slot = 0; slot < block.used.size(); ++slot) {
    block.used[slot] = bank.used[slot];
    for (std::size_t i = 0; i < block.values[slot].size(); ++i) block.values[slot][i] = bank.patches[slot].values[i];
  }
  return block;
}

void ProgramBankSync::sync(const ProgramLocation& currentProgram, const Library& library, const Send& send,
                           std::int64_t nowMs) {
  // Slot -1 means no program: a bank known from earlier stays the target, and before the first
  // program nothing is sent.
  if (currentProgram.slot >= 0) {
    bankToSend = currentProgram.bank;
    bankKnown = true;
  } else if (!bankKnown) {
    return;
  }
  // After an offer at 5000 ms that was not taken, a call at 5400 returns and one at 6000 offers
  // again; a time before 5000 offers at once.
  if (bankToSend == sentBankId && sentGeneration == library.generation) {
    if (bankSent) return;
    // Undelivered: the kept block is offered again, never reloaded, and not at every poll.
    if (!offerNow_ && nowMs - lastOfferMs_ < kRetryMs && nowMs >= lastOfferMs_) return;
  } else {
    programBank = loadProgramBank(library.root, library.factoryFolder, bankToSend);
    sentBankId = bankToSend;
    sentGeneration = library.generation;
    block_ = buildProgramBankBlock(programBank);
  }
  offerNow_ = false;
  lastOfferMs_ = nowMs;
  bankSent = send && send(block_);
}

void ProgramBankSync::connected() {
  bankSent = false;
  // Without this the first offer after a connection could wait out the rest of kRetryMs.
  offerNow_ = true;
}

const Patch* ProgramBankSync::usedPatch(int program) const {
  if (!bankKnown || program < 0 || program >= kProgramCount) return nullptr;
  const auto i = static_cast<std::size_t>(program);
  // The pointer leads into programBank, whose contents are replaced when sync loads another bank.
  return programBank.used[i] == 1 ? &programBank.patches[i] : nullptr;
}

}  // namespace vey
