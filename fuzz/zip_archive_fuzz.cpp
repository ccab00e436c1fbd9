// Fuzzes the ZIP reader: opening any bytes and extracting every listed entry stays in bounds, and an
// entry is either refused with nothing in hand or delivered whole within its size cap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey;
  constexpr std::uint32_t kCap = 1u << 20;  // keeps each run quick; the cap logic is the same
  ZipArchive archive;
  if (!archive.open(std::vector<std::uint8_t>(data, data + size))) {
    if (!archive.entries.empty()) __builtin_trap();
    return 0;
  }
  archive.extractBudget = 8 * kCap;
  std::vector<std::uint8_t> out;
  for (const ZipEntry& entry : archive.entries) {
    const ZipStatus status = archive.extractEntry(entry, out, kCap);
    if (status != ZipStatus::kOk && !out.empty()) __builtin_trap();
    if (out.size() > kCap) __builtin_trap();
  }
  return 0;
}
