// The laned frame loops for AVX-512 (eight voices); this unit alone is built for that instruction set.
#include "engine/voice/lane_kernel.h"

VEY_LANE_UNIT(lanes_avx512, 8)
