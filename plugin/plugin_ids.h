// The two class identifiers of the module. Host projects refer to them: never change them.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace vey {

inline const Steinberg::FUID VeyTaveloProcessorUID(0xD1365C68, 0x29FBD82C, 0xB1A6C09C, 0xFA9FE047);
inline const Steinberg::FUID VeyTaveloControllerUID(0x45E4519E, 0xEEF7A4F0, 0x8F743411, 0xFDB4F9AE);

}  // namespace vey
