// The DMA sample player.
//
// DMA controller, 8-bit channel 1: 0Ah single mask (05h masks channel 1, 01h unmasks it), 0Bh
// mode, 0Ch clears the byte flip-flop, 02h address and 03h count (low byte, then high byte),
// 83h page (bits 16 to 19 of the address). Mode 49h: single transfer, address increment, no
// auto-initialisation, read transfer (memory to device), channel 1. A count N moves N + 1 bytes.
// DSP at base B: B + 06h reset, B + 0Ah read data, B + 0Ch commands, B + 0Eh read-buffer status
// (reading it acknowledges the DSP's 8-bit interrupt). Commands: 40h time constant, D1h speaker
// on, 14h single-cycle DMA output (length - 1 follows, low byte first), D0h halt DMA, D3h
// speaker off. The card interrupts on IRQ 7, vector 0Fh, bit 7 of the master's mask (21h).
#include "kit/sound/dma_player.h"

#include "kit/hardware.h"
#include "kit/sound/sound_blaster.h"

namespace kit::sound {

platform::FarPtr DmaSampleBuffer;
platform::FarPtr SavedIrqVector;

namespace {

constexpr uint16_t kFirstSoundBlasterPort = 0x200;
constexpr uint16_t kResetWaitMs = 30;
constexpr uint8_t kTimeConstant = 0xa6;              // 1 000 000 / (256 - 166): about 11 111 Hz
constexpr uint16_t kDmaCount = DmaSampleLength - 1;  // A307h, for the DMA count and the DSP
constexpr uint8_t kDmaMaskChannel1 = 0x05;
constexpr uint8_t kDmaUnmaskChannel1 = 0x01;
constexpr uint8_t kDmaModeChannel1 = 0x49;
constexpr uint16_t kSoundBlasterIrq = 7;
constexpr uint8_t kCascadeLine = 2;
constexpr uint8_t kFirstSlaveIrq = 8;

uint16_t DspPort(uint16_t offset) { return static_cast<uint16_t>(SoundBlasterBase + offset); }

// The block's place for the controller: the low 16 bits of its physical address, and bits 16
// to 19 as ((offset div 16) + segment) div 4096.
uint16_t BlockAddress() {
    return static_cast<uint16_t>(platform::Linear(DmaSampleBuffer) & 0xffff);
}
uint8_t BlockPage() {
    return static_cast<uint8_t>(
        ((uint32_t{DmaSampleBuffer.offset} >> 4) + DmaSampleBuffer.segment) >> 12);
}

// Channel 1 set up for one pass over the whole block, in the controller's order: masked while
// it is programmed, unmasked last.
void ProgramTransfer() {
    const uint16_t address = BlockAddress();
    platform::Out8(kDmaSingleMask, kDmaMaskChannel1);
    platform::Out8(kDmaClearFlipFlop, 0x00);
    platform::Out8(kDmaMode, kDmaModeChannel1);
    platform::Out8(kDmaChannel1Address, static_cast<uint8_t>(address & 0xff));
    platform::Out8(kDmaChannel1Address, static_cast<uint8_t>(address >> 8));
    platform::Out8(kDmaChannel1Page, BlockPage());
    platform::Out8(kDmaChannel1Count, static_cast<uint8_t>(kDmaCount & 0xff));
    platform::Out8(kDmaChannel1Count, static_cast<uint8_t>(kDmaCount >> 8));
    platform::Out8(kDmaSingleMask, kDmaUnmaskChannel1);
}

// Command 14h with the pass's length - 1: the DSP starts taking bytes from the channel.
void StartDspOutput() {
    WriteDsp(kDspDmaOutput);
    WriteDsp(static_cast<uint8_t>(kDmaCount & 0xff));
    WriteDsp(static_cast<uint8_t>(kDmaCount >> 8));
}

void SetMaskBit(uint16_t port, uint8_t bit, bool masked) {
    const uint8_t mask = platform::In8(port);
    const auto line = static_cast<uint8_t>(1u << bit);
    platform::Out8(port,
                   masked ? static_cast<uint8_t>(mask | line) : static_cast<uint8_t>(mask & ~line));
}

}  // namespace

void ResetDmaPlayer() {
    DmaSampleBuffer = {};
    SavedIrqVector = {};
}

uint8_t ResetDsp(uint16_t digit) {
    SoundBlasterBase = static_cast<uint16_t>(kFirstSoundBlasterPort + 0x10 * digit);
    platform::Out8(DspPort(kDspResetOffset), 0x01);
    platform::DelayMs(kResetWaitMs);
    platform::Out8(DspPort(kDspResetOffset), 0x00);
    platform::DelayMs(kResetWaitMs);
    const uint8_t status = platform::In8(DspPort(kDspReadStatusOffset));
    const uint8_t data = platform::In8(DspPort(kDspReadDataOffset));
    return (status & 0x80) != 0 && data == kDspReady ? 1 : 0;
}

void HaltDma() { WriteDsp(kDspHaltDma); }

void EnableIrq(uint16_t irq) {
    if (irq < kFirstSlaveIrq) {
        SetMaskBit(kPicMaskPort, static_cast<uint8_t>(irq), false);
    } else {
        SetMaskBit(kSlavePicMaskPort, static_cast<uint8_t>(irq - kFirstSlaveIrq), false);
        SetMaskBit(kPicMaskPort, kCascadeLine, false);
    }
}

// The cascade line stays open: other lines of the slave may still need it.
void DisableIrq(uint16_t irq) {
    if (irq < kFirstSlaveIrq) {
        SetMaskBit(kPicMaskPort, static_cast<uint8_t>(irq), true);
    } else {
        SetMaskBit(kSlavePicMaskPort, static_cast<uint8_t>(irq - kFirstSlaveIrq), true);
    }
}

platform::FarPtr SwapIrqVector(uint16_t irq, platform::FarPtr handler) {
    const auto vector =
        static_cast<uint8_t>(irq < kFirstSlaveIrq ? kFirstMasterVector + irq
                                                  : kFirstSlaveVector + (irq - kFirstSlaveIrq));
    const platform::FarPtr previous = platform::DosGetVector(vector);
    platform::DosSetVector(vector, handler);
    return previous;
}

void StartDmaPlayback() {
    WriteDsp(kDspTimeConstant);
    WriteDsp(kTimeConstant);
    SpeakerOn();
    ProgramTransfer();
    SavedIrqVector =
        SwapIrqVector(kSoundBlasterIrq, platform::RegisterInterruptHandler(&DmaBlockHandler));
    EnableIrq(kSoundBlasterIrq);
    StartDspOutput();
}

// Runs on IRQ 7 with interrupts disabled. Every IRQ 7 restarts the block from its first byte,
// whoever raised it; the time constant and the speaker stay as StartDmaPlayback set them.
void DmaBlockHandler() {
    platform::In8(DspPort(kDspReadStatusOffset));
    ProgramTransfer();
    StartDspOutput();
    platform::Out8(kPicCommandPort, kEndOfInterrupt);
}

// The channel stays unmasked and the DSP is not reset; IRQ 7 is left masked.
void StopDmaPlayback() {
    HaltDma();
    DisableIrq(kSoundBlasterIrq);
    SwapIrqVector(kSoundBlasterIrq, SavedIrqVector);
    SpeakerOff();
}

}  // namespace kit::sound
