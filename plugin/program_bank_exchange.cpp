// ProgramBankBlock wire form and the three-pointer hand-over.
#include "plugin/program_bank_exchange.h"

namespace vey {

// Packs a program bank into a fixed number of bytes and back, and passes blocks between two
// threads through three atomic pointers. publish puts a block in pending_; acquire moves it to
// current_ and parks the replaced one in spare_, where the next publish frees it. Each side has to
// stay on its own thread, as the order of the steps relies on one publisher and one acquirer.
std::vector<std::uint8_t> encodeProgramBankBlock(const ProgramBankBlock& block) {
  std::vector<std::uint8_t> bytes(kProgramBankBlockBytes);
  for (int p = 0; p < kProgramCount; ++p)
    bytes[static_cast<std::size_t>(p)] = block.used[static_cast<std::size_t>(p)];
  std::size_t at = kProgramCount;
  for (const auto& slot : block.values) {
    for (std::int32_t v : slot) {
      // Unsigned shifts give the same bytes on every machine: -2 is stored as FE FF FF FF.
      const auto u = static_cast<std::uint32_t>(v);
      bytes[at++] = static_cast<std::uint8_t>(u);
      bytes[at++] = static_cast<std::uint8_t>(u >> 8);
      bytes[at++] = static_cast<std::uint8_t>(u >> 16);
      bytes[at++] = static_cast<std::uint8_t>(u >> 24);
    }
  }
  return bytes;
}

bool decodeProgramBankBlock(const void* data, std::size_t size, ProgramBankBlock& block) {
  // Tested before the first write, so a refused message leaves block as it was.
  if (!data || size != kProgramBankBlockBytes)
    return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (int p = 0; p < kProgramCount; ++p)
    block.used[static_cast<std::size_t>(p)] = bytes[p];
  std::size_t at = kProgramCount;
  for (auto& slot : block.values) {
    for (std::int32_t& v : slot) {
      // The top byte is widened to unsigned first, because 128 or more shifted by 24 does not fit
      // an int.
      const std::uint32_t u = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                              (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
      v = static_cast<std::int32_t>(u);
      at += 4;
    }
  }
  return true;
}

ProgramBankExchange::~ProgramBankExchange() {
  // Both threads must have stopped using the exchange. A block sits under one pointer at a time,
  // so each is freed once.
  delete pending_.exchange(nullptr);
  delete spare_.exchange(nullptr);
  delete current_.exchange(nullptr);
}

void ProgramBankExchange::publish(ProgramBankBlock* block) {
  delete pending_.exchange(block, std::memory_order_acq_rel);
  // The audio thread put the block it replaced here; it reads it no more.
  delete spare_.exchange(nullptr, std::memory_order_acq_rel);
}

void ProgramBankExchange::acquire() {
  // While spare_ is occupied the new block waits in pending_; taking it would overwrite the parked
  // pointer and leak that block.
  if (!pending_.load(std::memory_order_acquire) || spare_.load(std::memory_order_acquire))
    return;
  ProgramBankBlock* taken = pending_.exchange(nullptr, std::memory_order_acq_rel);
  if (!taken)
    return;
  // A relaxed load is enough here because only this thread changes current_.
  spare_.store(current_.load(std::memory_order_relaxed), std::memory_order_release);
  current_.store(taken, std::memory_order_release);
}

}  // namespace vey
