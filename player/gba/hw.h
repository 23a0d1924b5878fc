/* The GBA hardware registers the player touches, in one place. Register names follow the
 * common GBA naming (GBATEK); the bit flags of a register carry its name as prefix. */
#ifndef LUTEBOX_HW_H
#define LUTEBOX_HW_H

#include <stdint.h>

#define REG8(addr) (*(volatile uint8_t*)(addr))
#define REG16(addr) (*(volatile uint16_t*)(addr))
#define REG32(addr) (*(volatile uint32_t*)(addr))

#define IO_BASE 0x04000000u

/* Display */
#define REG_DISPCNT REG16(0x04000000)
#define DISPCNT_MODE0 0x0000
#define DISPCNT_BG0 0x0100
#define REG_DISPSTAT REG16(0x04000004)
#define DISPSTAT_VBLANK_IRQ 0x0008
#define REG_BG0CNT REG16(0x04000008)
#define BG0CNT_CHARBLOCK(n) ((n) << 2)
#define BG0CNT_SCREENBLOCK(n) ((n) << 8)
#define REG_BG0HOFS REG16(0x04000010)
#define REG_BG0VOFS REG16(0x04000012)

/* Sound: the Game Boy compatible channels. Offsets from IO_BASE, used by the register
 * back end through byte writes. */
#define SND_SOUND1CNT_L 0x060 /* NR10 */
#define SND_SOUND3CNT_L 0x070 /* NR30 */
#define SND_SOUNDCNT_L 0x080  /* NR50 at 0x080, NR51 at 0x081 */
#define SND_SOUNDCNT_H 0x082
#define SND_SOUNDCNT_X 0x084 /* NR52 */
#define SND_SOUNDBIAS 0x088
#define SND_WAVE_RAM 0x090
#define SOUNDCNT_H_PSG_FULL 0x0002
#define SOUNDCNT_X_ENABLE 0x80
#define SOUNDBIAS_DEFAULT 0x0200

/* Timers */
#define REG_TM0CNT_L REG16(0x04000100)
#define REG_TM0CNT_H REG16(0x04000102)
#define REG_TM2CNT_L REG16(0x04000108)
#define REG_TM2CNT_H REG16(0x0400010A)
#define REG_TM3CNT_L REG16(0x0400010C)
#define REG_TM3CNT_H REG16(0x0400010E)
#define TMCNT_PRESCALE_1 0x0000
#define TMCNT_CASCADE 0x0004
#define TMCNT_IRQ 0x0040
#define TMCNT_ENABLE 0x0080

/* Keys: a bit is 0 while the key is down. */
#define REG_KEYINPUT REG16(0x04000130)
#define KEY_A 0x0001
#define KEY_B 0x0002
#define KEY_SELECT 0x0004
#define KEY_START 0x0008
#define KEY_RIGHT 0x0010
#define KEY_LEFT 0x0020
#define KEY_UP 0x0040
#define KEY_DOWN 0x0080
#define KEY_R 0x0100
#define KEY_L 0x0200
#define KEY_MASK 0x03FF

/* Interrupts */
#define REG_IE REG16(0x04000200)
#define REG_IF REG16(0x04000202)
#define REG_WAITCNT REG16(0x04000204)
#define REG_IME REG16(0x04000208)
#define IRQ_VBLANK 0x0001
#define IRQ_TIMER0 0x0008

/* The BIOS jumps through this pointer on every interrupt, and IntrWait checks this flag word. */
#define BIOS_IRQ_VECTOR (*(void (**)(void))0x03007FFC)
#define BIOS_IRQ_FLAGS REG16(0x03007FF8)

/* Video memory */
#define PAL_BG ((volatile uint16_t*)0x05000000)
#define VRAM ((volatile uint16_t*)0x06000000)
#define CHARBLOCK(n) ((volatile uint32_t*)(0x06000000 + (n)*0x4000))
#define SCREENBLOCK(n) ((volatile uint16_t*)(0x06000000 + (n)*0x800))

/* The system clock: every timer and cycle figure counts in these. */
#define GBA_CLOCK_HZ 16777216u
#define GBA_CYCLES_PER_FRAME 280896u

#endif
