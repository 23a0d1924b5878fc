/* Where the player's code and tables go on the GBA. Defined for the GBA build (-DLUTEBOX_GBA)
 * and as nothing on the host, where the tests compile the same sources. */
#ifndef LUTEBOX_PLACEMENT_H
#define LUTEBOX_PLACEMENT_H

#ifdef LUTEBOX_GBA
/* Code run every sample or every command: ARM code in IWRAM, the fast memory. */
#define LUTEBOX_HOT __attribute__((section(".iwram.hot"), target("arm"), long_call, noinline))
/* The hot code of a chip that only some tunes use: it shares IWRAM with the other such chips,
 * and a tune's start brings in the code of the chips it plays (overlays.h). */
#define LUTEBOX_OVERLAY(name) \
    __attribute__((section(".overlay." #name ".text"), target("arm"), long_call, noinline))
/* Such a chip's tables read per sample, brought in the same way; they must be const, as the
 * copy in ROM is brought in again at every tune's start. */
#define LUTEBOX_OVERLAY_DATA(name) __attribute__((section(".overlay." #name ".rodata")))
/* Set-up code that stays in ROM, called from the hot code in IWRAM by a long call. */
#define LUTEBOX_COLD __attribute__((long_call, noinline))
#else
#define LUTEBOX_HOT
#define LUTEBOX_OVERLAY(name)
#define LUTEBOX_OVERLAY_DATA(name)
#define LUTEBOX_COLD
#endif

#endif
