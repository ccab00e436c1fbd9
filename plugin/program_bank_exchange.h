// ProgramBankBlock, the whole bank of 128 programs that the controller hands to the processor for
// host program changes, and ProgramBankExchange, the lock-free hand-over of that block from the
// user-interface thread to the audio thread. Only the user-interface thread frees blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/param_table.h"

namespace vey {

inline constexpr int kProgramCount = 128;
inline constexpr std::size_t kProgramBankBlockBytes = kProgramCount + kProgramCount * tv::kParamCount * 4;  // 50816

struct ProgramBankBlock {
  std::array<std::uint8_t, kProgramCount> used{};  // non-zero when the slot holds a program
  std::array<std::array<std::int32_t, tv::kParamCount>, kProgramCount> values{};
};

// The wire form: 128 slot-used bytes, then 128 x kParamCount little-endian int32.
std::vector<std::uint8_t> encodeProgramBankBlock(const ProgramBankBlock& block);
// False (and block untouched) unless size is exactly kProgramBankBlockBytes.
bool decodeProgramBankBlock(const void* data, std::size_t size, ProgramBankBlock& block);

class ProgramBankExchange {
public:
  ProgramBankExchange() = default;
  ~ProgramBankExchange();
  ProgramBankExchange(const ProgramBankExchange&) = delete;
  ProgramBankExchange& operator=(const ProgramBankExchange&) = delete;

  // User-interface thread: takes ownership of block; frees a block still pending and the spare.
  void publish(ProgramBankBlock* block);
  // Audio thread: makes the newest published block current when the spare place is free.
  // Never allocates or frees.
  void acquire();
  // Audio thread: the block program changes read from, or null.
  const ProgramBankBlock* current() const { return current_.load(std::memory_order_acquire); }

private:
  std::atomic<ProgramBankBlock*> pending_{nullptr};
  std::atomic<ProgramBankBlock*> spare_{nullptr};
  std::atomic<ProgramBankBlock*> current_{nullptr};
};

}  // namespace vey
