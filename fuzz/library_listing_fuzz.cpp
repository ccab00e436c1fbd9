// Fuzzes the library browser's reading of a listing: any bytes give a model whose order is a permutation,
// whose selection is valid and whose scroll lies in range; hit tests over the whole panel stay in range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/browser_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool write : {false, true}) {
    vey::browser::BrowserModel m;
    m.open(write, true, -1);
    if (!m.rebuild(text, size > 0 ? data[0] % 4 - 1 : -1, 0)) return 0;
    const int n = static_cast<int>(m.banks.size());
    std::vector<int> order = m.bankOrder;
    std::sort(order.begin(), order.end());
    for (int k = 0; k < n; ++k)
      if (order[k] != k) __builtin_trap();
    if (static_cast<int>(order.size()) != n) __builtin_trap();
    if (!(m.selectedBank == -1 || m.selectedBank == -3 || (m.selectedBank >= 0 && m.selectedBank < n))) __builtin_trap();
    if (m.bankScroll < 0 || m.bankScroll > std::max(m.bankRowCount() - 20, 0)) __builtin_trap();
    for (float y = 60; y < 475; y += 5) {
      const int b = m.bankAt(100, y);
      if (!(b == -1 || b == -3 || (b >= 0 && b < n))) __builtin_trap();
      for (float x = 200; x < 765; x += 37) {
        const int s = m.slotAt(x, y);
        if (s < -1 || s >= m.slotCount()) __builtin_trap();
      }
    }
  }
  return 0;
}
