// The Sound Blaster's digital sound processor, DSP version 2.01, at base port B (220h).
//
// Register map (Creative Labs, "Sound Blaster Series Hardware Programming Guide"; DOSBox and
// 86Box for the timings):
//   B+06h write: reset. Writing 1 and then 0 restarts the DSP; 20 us after the 0 it offers AAh.
//   B+0Ah read:  read data, the next byte the DSP offers (the last one again when none waits).
//   B+0Ch write: command and data bytes. read: bit 7 set while the DSP cannot take a byte, for
//                1.5 us after each byte written.
//   B+0Eh read:  bit 7 set while a byte waits at B+0Ah; the read acknowledges the 8-bit
//                interrupt.
// Commands: 10h direct output (one data byte to the DAC), 14h single-cycle 8-bit DMA output
// (length - 1 follows, low byte first), 40h time constant tc (1 000 000 / (256 - tc) samples a
// second, so a byte every 256 - tc microseconds), 48h block size (taken, unused), D0h halt DMA,
// D4h continue DMA, D1h/D3h speaker on/off, D8h speaker status, E0h test (answers the inverted
// byte), E1h version (2, 1), 20h direct input (answers 80h, silence).
//
// Before the SB16, speaker off mutes every DSP output, direct output included; DMA still runs and
// still interrupts. A reset stops DMA and turns the speaker off.
//
// DMA output: byte k of a block of n bytes goes to the DAC at start + k periods, where start is
// the moment the length's high byte is written; the interrupt comes at start + n periods, when
// the last byte has played its period. The bytes are pulled from the DMA controller when the DSP
// catches up (SyncTo: at every port access of the DSP or the DMA controller and at every flush);
// the only event is the end of the block. The bytes due are pulled as blocks and played as runs
// of levels. When the DMA channel refuses a byte (masked, or past its terminal count) the
// transfer stalls until the controller is written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"
#include "platform/pc/signals.h"

namespace pc {

class Dma8237;

constexpr uint16_t kSbDefaultBase = 0x220;

class SbDsp : public PortHandler {
public:
    struct Wiring {
        IrqLine irq;                                   // the card's interrupt line
        std::function<void(TimeNs, int32_t)> dac_out;  // output level on the 16-bit scale
        // A run of output levels, the first at first_ns and each `period_ns` after the one
        // before: what that many dac_out calls give, in one call.
        std::function<void(TimeNs first_ns, TimeNs period_ns, const int32_t* levels, size_t count)>
            dac_run;
        Dma8237* dma = nullptr;
        int dma_channel = 1;
    };
    static constexpr TimeNs kResetAnswerNs = 20 * kNsPerUs;
    static constexpr TimeNs kWriteBusyNs = 1'500;

    SbDsp(Clock& clock, Wiring wiring);
    ~SbDsp() override;
    SbDsp(const SbDsp&) = delete;
    SbDsp& operator=(const SbDsp&) = delete;

    void Attach(PortBus& bus, uint16_t base);
    void Reset();
    // Plays the DMA bytes that are due by now_ns.
    void SyncTo(TimeNs now_ns) {
        if (m_dma_active && !m_dma_paused && !m_dma_stalled) SyncTransfer(now_ns);
    }
    // The DMA controller was written: a stalled transfer may go on.
    void OnDmaChanged();

    bool SpeakerEnabled() const { return m_speaker_on; }
    uint8_t DacByte() const { return m_dac_byte; }
    bool DmaActive() const { return m_dma_active; }
    uint8_t TimeConstant() const { return m_time_constant; }
    // The block of a DMA transfer as it stands at now_ns (for an observer; nothing is caught
    // up): whether one runs, whether it is halted or waits for the controller, and the bytes
    // still to play, counting those that are due by now_ns as played.
    struct DmaBlock {
        bool active = false;
        bool paused = false;
        bool stalled = false;
        uint32_t bytes_left = 0;
        // Of those played, the bytes not yet taken from the DMA controller (whose address and
        // count are that many bytes behind).
        uint32_t bytes_due = 0;
        TimeNs period_ns = 0;  // between two bytes
    };
    DmaBlock Block(TimeNs now_ns) const;

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;
    // The two status ports: each is one answer until a moment (the write's busy time, the
    // offered byte's delay) and another from then on. The data port counts its reads.
    bool FindAnswer(uint16_t port, TimeNs from_ns, TimeNs until_ns, const WaitCondition& condition,
                    AnswerSpan& span) override;

private:
    void SyncTransfer(TimeNs now_ns);          // SyncTo while a transfer runs
    static constexpr uint32_t kDmaPull = 256;  // bytes pulled from the DMA controller at once
    void Restart();
    void WriteCommandPort(uint8_t value);
    void Execute();
    void Offer(uint8_t value, TimeNs ready_ns);
    bool DataWaiting(TimeNs now_ns) const;
    void SetDac(TimeNs at_ns, uint8_t value);
    void PlayDmaBytes(const uint8_t* bytes, uint32_t count);
    void SetSpeaker(bool on);
    void StartDma(uint32_t bytes);
    void ScheduleEnd();
    void OnBlockEnd();
    void CancelEnd();

    Clock& m_clock;
    Wiring m_wiring;
    uint16_t m_base = kSbDefaultBase;
    PortRange m_reset_port;
    PortRange m_read_port;
    PortRange m_write_ports;

    bool m_in_reset = false;
    std::deque<uint8_t> m_offered;
    TimeNs m_offered_ready_ns = 0;  // the first offered byte can be read from then on
    uint8_t m_last_read = 0xaa;
    TimeNs m_busy_until_ns = 0;
    uint8_t m_command = 0;  // 0: the next byte is a command
    uint8_t m_args[2] = {0, 0};
    int m_args_needed = 0;
    int m_args_taken = 0;

    uint8_t m_time_constant = 0xd3;
    bool m_speaker_on = false;
    uint8_t m_dac_byte = 0x80;
    bool m_irq_line = false;

    bool m_dma_active = false;
    bool m_dma_paused = false;
    bool m_dma_stalled = false;
    uint32_t m_dma_left = 0;
    TimeNs m_next_byte_ns = 0;
    TimeNs m_period_ns = 0;
    EventId m_end_event = kNoEvent;
};

}  // namespace pc
