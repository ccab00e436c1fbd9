// The parameter set of the engine tests: every default, or the defaults with a few values set.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "engine/param_table.h"

namespace vey::tv::test {

using Params = std::array<std::int32_t, kParamCount>;

inline Params defaultParams() { return defaultParamValues(); }

// One value set over the defaults.
struct Setting {
  int id;
  std::int32_t value;
};

// The defaults with `settings` applied in order.
inline Params paramsWith(std::initializer_list<Setting> settings) {
  Params p = defaultParams();
  for (const Setting& s : settings) p[s.id] = s.value;
  return p;
}

}  // namespace vey::tv::test
