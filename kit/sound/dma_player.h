// The DMA sample player: one block of DmaSampleLength bytes (unsigned 8-bit mono, a DGT sample)
// played through the Sound Blaster again and again. DMA channel 1 moves the bytes to the DSP
// (single-cycle output, command 14h, at time constant A6h: about 11 111 bytes a second); at the
// end of every pass the DSP raises IRQ 7, and DmaBlockHandler starts the same block again.
//
// Calling order: ResetDsp has returned 1 for the base port in use; DmaSampleBuffer is set and
// its block filled; StartDmaPlayback once; later StopDmaPlayback once, before the block is
// released and before the program ends. The block must lie in one 64 KB physical page (the low
// 16 bits of its physical address at most 65536 - DmaSampleLength = 23800): the channel's address
// counter wraps inside its page.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kit::sound {

constexpr uint16_t DmaSampleLength = 41736;

// The sample block; set and filled by the program before StartDmaPlayback.
extern platform::FarPtr DmaSampleBuffer;
// The vector-0Fh handler that StartDmaPlayback found, put back by StopDmaPlayback.
extern platform::FarPtr SavedIrqVector;

// Puts the player's globals back to their values at program start.
void ResetDmaPlayer();

// Resets the DSP at base port 200h + 10h x digit, which becomes SoundBlasterBase whatever the
// answer: 1 when the DSP answered with AAh, else 0.
uint8_t ResetDsp(uint16_t digit);
// DSP command D0h: halt 8-bit DMA.
void HaltDma();
// Clears (EnableIrq) or sets (DisableIrq) the line's bit in the interrupt controllers' masks.
void EnableIrq(uint16_t irq);
void DisableIrq(uint16_t irq);
// Installs handler for hardware line irq (vectors 08h-0Fh, 70h-77h) and returns the old one.
platform::FarPtr SwapIrqVector(uint16_t irq, platform::FarPtr handler);
// Starts looping playback of DmaSampleBuffer; output begins with the block's first byte.
void StartDmaPlayback();
// The IRQ 7 handler: acknowledges the DSP and starts the block again from its first byte.
void DmaBlockHandler();
// Halts the output and hands IRQ 7 back (masked) with its old vector.
void StopDmaPlayback();

}  // namespace kit::sound
