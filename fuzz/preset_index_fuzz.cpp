// Fuzzes the preset index reader over a small library on disk (root, two bank folders, a factory folder):
// any bytes are refused with the list untouched, or give banks whose folders and slot files lie inside
// the root or the factory folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/platform.h"
#include "plugin/preset_index.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
  fs::path base, root, factory;
  Fixture() {
    std::error_code ec;
    base = fs::temp_directory_path(ec) / ("vey-fuzz-index-" + std::to_string(vey::platform::processId()));
    root = base / "R";
    factory = base / "F";
    fs::create_directories(root / "A" / "B", ec);
    fs::create_directories(root / "C", ec);
    fs::create_directories(factory, ec);
  }
};

bool inside(const std::string& text, const fs::path& folder) {
  const std::string prefix = vey::pathText(folder.lexically_normal());
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  std::vector<vey::Bank> banks(1);
  banks[0].name = "kept";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!vey::decodePresetIndex(bytes, fixture.root, fixture.factory, banks)) {
    if (banks.size() != 1 || banks[0].name != "kept") __builtin_trap();
    return 0;
  }
  for (const vey::Bank& bank : banks) {
    const fs::path& home = bank.readOnly ? fixture.factory : fixture.root;
    if (!inside(bank.folder, home)) __builtin_trap();
    for (const vey::BankSlot& slot : bank.slots)
      if (!slot.file.empty() && !inside(slot.file, home)) __builtin_trap();
  }
  return 0;
}
