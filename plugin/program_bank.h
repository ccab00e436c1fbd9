// The program bank: the controller's copy of one library bank, the source of the block host program
// changes play from and of the program list's names, and the rules for when it is loaded and sent.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "plugin/program_bank_exchange.h"
#include "storage/patch_text.h"
#include "storage/program_location.h"

namespace vey {

class Library;

struct ProgramBank {
  std::array<std::uint8_t, kProgramCount> used{};  // 1 when the slot's file was read into `patches`
  std::array<Patch, kProgramCount> patches;          // unread slots: name "", colour "default", defaults
};

// The folder (path text) of a bank id below the root: the root itself for "", empty for an id that would
// lead outside it. Spelled as the scan spells bank folders.
std::string bankFolder(const std::filesystem::path& root, std::string_view bankId);
// The bank of an id, every value clamped to its range; no slot used when the folder is missing.
ProgramBank loadProgramBank(const std::filesystem::path& root, const std::filesystem::path& factoryFolder,
                            std::string_view bankId);
// "001:Name" for a used slot, "001:----" for an empty one.
std::string programListName(const ProgramBank& bank, int slot);
ProgramBankBlock buildProgramBankBlock(const ProgramBank& bank);

// Which bank the processor holds and when to load and offer it again. A bank is read from disk only when
// the bank or the library generation changed; one the processor did not take is offered again from the
// kept block, at most once a second, or at once after a new connection.
class ProgramBankSync {
public:
  using Send = std::function<bool(const ProgramBankBlock&)>;  // true when the processor took it
  static constexpr std::int64_t kRetryMs = 1000;

  void sync(const ProgramLocation& currentProgram, const Library& library, const Send& send, std::int64_t nowMs);
  // A processor was connected: whatever was sent went elsewhere.
  void connected();
  // The patch a host program change played, or null when no bank is known or the slot is not used.
  const Patch* usedPatch(int program) const;

  bool bankKnown = false;
  std::string bankToSend;
  bool bankSent = false;
  std::string sentBankId;
  std::int32_t sentGeneration = -1;
  ProgramBank programBank;

private:
  ProgramBankBlock block_;
  std::int64_t lastOfferMs_ = 0;
  bool offerNow_ = true;
};

}  // namespace vey
