// The engine the processor plays. Until the synthesis engine is part of the build, a silent
// stand-in with the same surface keeps the plug-in layer building and testable.
#pragma once

#if __has_include("engine/engine.h")
#include "engine/engine.h"
#else
#include "plugin/engine_standin.h"
#endif
