// Bank ids arrive from host projects and messages; only ids that stay inside the presets root pass.
#include "storage/program_location.h"

#include <cstddef>

#include "storage/text_encoding.h"

namespace vey {
namespace {

bool isSafeElement(std::string_view element) {
  if (element.empty()) return false;
  // Windows drops trailing dots and blanks, so ". ." or "..." could still mean a parent.
  if (element.find_first_not_of(". ") == std::string_view::npos) return false;
  for (const char ch : element) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F || ch == '\\' || ch == ':') return false;
  }
  return true;
}

}  // namespace

bool isSafeBankId(std::string_view bank) {
  if (bank.empty() || bank == kFactoryBankId) return true;
  if (!isStrictUtf8(bank)) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = bank.find('/', start);
    const std::string_view element = bank.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!isSafeElement(element)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace vey
