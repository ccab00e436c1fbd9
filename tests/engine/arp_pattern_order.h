// The order in which a pattern plays a key list over some octaves, written out from the pattern
// definitions: up, down, and up&down without repeating the end notes at the turns.
#pragma once

#include <cstdint>
#include <vector>

namespace vey::tv::arptest {

inline std::vector<std::int32_t> patternOrder(std::int32_t type, std::int32_t octaves,
                                              const std::vector<std::int32_t>& keys) {
  std::vector<std::int32_t> up;
  for (std::int32_t o = 0; o < octaves; ++o)
    for (std::int32_t k : keys) up.push_back(k + 12 * o);
  if (type == 2) return up;
  if (type == 3) return std::vector<std::int32_t>(up.rbegin(), up.rend());
  std::vector<std::int32_t> updown = up;  // one period: up, then down without the end notes
  for (std::size_t i = up.size() - 2; i >= 1 && i < up.size(); --i) updown.push_back(up[i]);
  return updown;
}

}  // namespace vey::tv::arptest
