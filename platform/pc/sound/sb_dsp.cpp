#include "platform/pc/sound/sb_dsp.h"

#include <algorithm>
#include <array>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/run_control.h"

namespace pc {

namespace {
constexpr uint16_t kResetOffset = 0x06;
constexpr uint16_t kReadDataOffset = 0x0a;
constexpr uint16_t kWriteOffset = 0x0c;
constexpr uint16_t kReadStatusOffset = 0x0e;

constexpr uint8_t kReadyByte = 0xaa;
constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kStatusIdleBits = 0x7f;  // bits 6-0 of both status ports read as 1

enum Command : uint8_t {
    kDirectOutput = 0x10,
    kDmaOutput = 0x14,
    kDirectInput = 0x20,
    kTimeConstant = 0x40,
    kBlockSize = 0x48,
    kHaltDma = 0xd0,
    kSpeakerOn = 0xd1,
    kSpeakerOff = 0xd3,
    kContinueDma = 0xd4,
    kSpeakerStatus = 0xd8,
    kInvert = 0xe0,
    kVersion = 0xe1,
};

int ArgumentCount(uint8_t command) {
    switch (command) {
        case kDirectOutput:
        case kTimeConstant:
        case kInvert:
            return 1;
        case kDmaOutput:
        case kBlockSize:
            return 2;
        default:
            return 0;
    }
}

// The DAC byte on the 16-bit output scale: 80h is the zero line.
int32_t DacLevel(uint8_t value) { return (static_cast<int32_t>(value) - 0x80) * 256; }
}  // namespace

SbDsp::SbDsp(Clock& clock, Wiring wiring) : m_clock(clock), m_wiring(std::move(wiring)) {}

SbDsp::~SbDsp() = default;

void SbDsp::Attach(PortBus& bus, uint16_t base) {
    m_base = base;
    m_reset_port = bus.Register(base + kResetOffset, base + kResetOffset, this);
    m_read_port = bus.Register(base + kReadDataOffset, base + kReadDataOffset, this);
    m_write_ports = bus.Register(base + kWriteOffset, base + kReadStatusOffset, this);
}

void SbDsp::Reset() {
    m_time_constant = 0xd3;  // power-on rate: about 22 kHz
    m_last_read = kReadyByte;
    m_in_reset = false;
    Restart();
}

// What a reset pulse does: DMA stops, the speaker goes off, the buffers empty.
void SbDsp::Restart() {
    CancelEnd();
    m_dma_active = false;
    m_dma_paused = false;
    m_dma_stalled = false;
    m_dma_left = 0;
    m_offered.clear();
    m_command = 0;
    m_args_needed = 0;
    m_args_taken = 0;
    m_irq_line = false;
    m_busy_until_ns = 0;
    SetSpeaker(false);
    SetDac(m_clock.Now(), 0x80);
}

void SbDsp::CancelEnd() {
    m_clock.Cancel(m_end_event);
    m_end_event = kNoEvent;
}

void SbDsp::SetDac(TimeNs at_ns, uint8_t value) {
    m_dac_byte = value;
    if (m_speaker_on) m_wiring.dac_out(at_ns, DacLevel(value));
}

void SbDsp::SetSpeaker(bool on) {
    m_speaker_on = on;
    m_wiring.dac_out(m_clock.Now(), on ? DacLevel(m_dac_byte) : 0);
}

void SbDsp::Offer(uint8_t value, TimeNs ready_ns) {
    if (m_offered.empty()) m_offered_ready_ns = ready_ns;
    m_offered.push_back(value);
}

bool SbDsp::DataWaiting(TimeNs now_ns) const {
    return !m_offered.empty() && now_ns >= m_offered_ready_ns;
}

uint8_t SbDsp::ReadPort(uint16_t port) {
    const TimeNs now = m_clock.Now();
    SyncTo(now);
    switch (port - m_base) {
        case kReadDataOffset:
            if (DataWaiting(now)) {
                m_last_read = m_offered.front();
                m_offered.pop_front();
            }
            return m_last_read;
        case kWriteOffset:
            return kStatusIdleBits | (now < m_busy_until_ns ? kStatusBit : 0);
        case kReadStatusOffset:
            m_irq_line = false;  // the read acknowledges the 8-bit interrupt
            return kStatusIdleBits | (DataWaiting(now) ? kStatusBit : 0);
        default:
            return 0xff;  // B+0Dh: nothing on a DSP 2.01
    }
}

bool SbDsp::FindAnswer(uint16_t port, TimeNs from_ns, TimeNs until_ns,
                       const WaitCondition& condition, AnswerSpan& span) {
    constexpr uint32_t kSet = kStatusIdleBits | kStatusBit;
    switch (port - m_base) {
        case kWriteOffset:  // busy until the last write's busy time ends
            span = SpanOfStep(from_ns, until_ns, m_busy_until_ns, kSet, kStatusIdleBits, condition);
            return true;
        case kReadStatusOffset: {  // a byte waits once the first offered one is ready
            const TimeNs ready_ns = m_offered.empty() ? kNever : m_offered_ready_ns;
            span = SpanOfStep(from_ns, until_ns, ready_ns, kStatusIdleBits, kSet, condition);
            return true;
        }
        default:
            return false;
    }
}

void SbDsp::WritePort(uint16_t port, uint8_t value) {
    SyncTo(m_clock.Now());
    const uint16_t offset = port - m_base;
    if (offset == kResetOffset) {
        if (value & 1) {
            m_in_reset = true;
            Restart();
        } else if (m_in_reset) {
            m_in_reset = false;
            Offer(kReadyByte, m_clock.Now() + kResetAnswerNs);
        }
    } else if (offset == kWriteOffset && !m_in_reset) {
        WriteCommandPort(value);
    }
}

void SbDsp::WriteCommandPort(uint8_t value) {
    m_busy_until_ns = m_clock.Now() + kWriteBusyNs;
    if (m_command == 0) {
        m_command = value;
        m_args_needed = ArgumentCount(value);
        m_args_taken = 0;
    } else {
        m_args[m_args_taken++] = value;
    }
    if (m_args_taken < m_args_needed) return;
    Execute();
    m_command = 0;
}

void SbDsp::Execute() {
    const TimeNs now = m_clock.Now();
    switch (m_command) {
        case kDirectOutput:
            SetDac(now, m_args[0]);
            break;
        case kDmaOutput:
            StartDma((m_args[0] | uint32_t{m_args[1]} << 8) + 1);
            break;
        case kTimeConstant:
            m_time_constant = m_args[0];
            if (m_dma_active) {
                m_period_ns = (256 - m_time_constant) * kNsPerUs;
                ScheduleEnd();
            }
            break;
        case kHaltDma:
            if (m_dma_active) m_dma_paused = true;
            CancelEnd();
            break;
        case kContinueDma:
            if (m_dma_active && m_dma_paused) {
                m_dma_paused = false;
                m_next_byte_ns = std::max(m_next_byte_ns, now);
                ScheduleEnd();
            }
            break;
        case kSpeakerOn:
            SetSpeaker(true);
            break;
        case kSpeakerOff:
            SetSpeaker(false);
            break;
        case kSpeakerStatus:
            Offer(m_speaker_on ? 0xff : 0x00, now);
            break;
        case kInvert:
            Offer(static_cast<uint8_t>(~m_args[0]), now);
            break;
        case kVersion:
            Offer(2, now);
            Offer(1, now);
            break;
        case kDirectInput:
            Offer(0x80, now);
            break;
        case kBlockSize:
            break;  // the block size of auto-initialised DMA, which this DSP does not run
        default:
            // A command of later DSPs, or one this DSP does not model: a program that sends it
            // would run wrong, so the run stops and names it.
            throw MachineFault("the Sound Blaster's DSP has no command " + HexName(m_command, 2));
    }
}

void SbDsp::StartDma(uint32_t bytes) {
    m_dma_active = true;
    m_dma_paused = false;
    m_dma_stalled = false;
    m_dma_left = bytes;
    m_period_ns = (256 - m_time_constant) * kNsPerUs;
    m_next_byte_ns = m_clock.Now();
    ScheduleEnd();
}

void SbDsp::ScheduleEnd() {
    CancelEnd();
    if (!m_dma_active || m_dma_paused || m_dma_stalled) return;
    const TimeNs end_ns = m_next_byte_ns + static_cast<TimeNs>(m_dma_left) * m_period_ns;
    m_end_event = m_clock.Schedule(end_ns, [this] { OnBlockEnd(); });
}

void SbDsp::SyncTransfer(TimeNs now_ns) {
    // The bytes due by now, pulled from the DMA controller a block at a time: the k-th of them
    // plays at m_next_byte_ns + k periods.
    std::array<uint8_t, kDmaPull> bytes;
    while (m_dma_left > 0 && m_next_byte_ns <= now_ns) {
        const TimeNs due = (now_ns - m_next_byte_ns) / m_period_ns + 1;
        const auto want =
            static_cast<uint32_t>(std::min<TimeNs>({due, TimeNs{m_dma_left}, TimeNs{kDmaPull}}));
        const uint32_t got =
            m_wiring.dma->TransferBlockToDevice(m_wiring.dma_channel, bytes.data(), want);
        if (got > 0) PlayDmaBytes(bytes.data(), got);
        if (got < want) {
            m_dma_stalled = true;  // the end event, if it comes, finds bytes left: no interrupt
            return;
        }
    }
}

SbDsp::DmaBlock SbDsp::Block(TimeNs now_ns) const {
    DmaBlock block{m_dma_active, m_dma_paused, m_dma_stalled, m_dma_left, 0, m_period_ns};
    if (m_dma_active && !m_dma_paused && !m_dma_stalled && m_next_byte_ns <= now_ns &&
        m_period_ns > 0) {
        const TimeNs due = (now_ns - m_next_byte_ns) / m_period_ns + 1;
        block.bytes_due = static_cast<uint32_t>(std::min<TimeNs>(due, m_dma_left));
        block.bytes_left -= block.bytes_due;
    }
    return block;
}

// Bytes from the DMA controller to the DAC, one period apart from m_next_byte_ns on.
void SbDsp::PlayDmaBytes(const uint8_t* bytes, uint32_t count) {
    if (m_speaker_on) {
        std::array<int32_t, kDmaPull> levels;
        for (uint32_t i = 0; i < count; ++i) levels[i] = DacLevel(bytes[i]);
        m_wiring.dac_run(m_next_byte_ns, m_period_ns, levels.data(), count);
    }
    m_dac_byte = bytes[count - 1];
    m_dma_left -= count;
    m_next_byte_ns += static_cast<TimeNs>(count) * m_period_ns;
}

void SbDsp::OnDmaChanged() {
    if (!m_dma_active || !m_dma_stalled) return;
    m_dma_stalled = false;
    m_next_byte_ns = std::max(m_next_byte_ns, m_clock.Now());
    ScheduleEnd();
}

void SbDsp::OnBlockEnd() {
    m_end_event = kNoEvent;
    SyncTo(m_clock.Now());
    if (!m_dma_active || m_dma_left > 0) return;
    m_dma_active = false;
    if (m_irq_line) return;  // still raised: no new edge
    m_irq_line = true;
    m_wiring.irq.Raise();
}

}  // namespace pc
