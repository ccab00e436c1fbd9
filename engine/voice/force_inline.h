// Per-frame helpers of the voice renderer are forced inline: called once or twice a frame, a call
// would store and reload the states it works on every frame.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define VEY_FORCE_INLINE inline __attribute__((always_inline))
#else
#define VEY_FORCE_INLINE inline
#endif
