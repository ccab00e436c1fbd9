// Engines for tests live on the heap: the object is far too large for a test thread's stack.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace vey::tv::test {

inline std::unique_ptr<Engine> makeEngine() { return std::make_unique<Engine>(); }

}  // namespace vey::tv::test
