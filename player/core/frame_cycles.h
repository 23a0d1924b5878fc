/* The length of a GBA frame in CPU cycles (228 lines of 1,232 cycles), in a header of its own so
 * that the host tests and the benches take it from here rather than restating the number. */
#ifndef LUTEBOX_FRAME_CYCLES_H
#define LUTEBOX_FRAME_CYCLES_H

#define ENGINE_FRAME_CYCLES 280896u /* 2^6 * 3 * 7 * 11 * 19 */

#endif
