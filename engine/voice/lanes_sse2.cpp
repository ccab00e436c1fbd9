// The laned frame loops for SSE2 (two voices of double); this unit alone is built for that instruction set.
#include "engine/voice/lane_kernel.h"

VEY_LANE_UNIT(lanes_sse2, 2)
