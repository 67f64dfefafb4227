#include "platform/pc/board/pic8259.h"

namespace pc {

void Pic8259::Reset(uint8_t vector_base, uint8_t mask) {
    m_base = vector_base;
    m_irr = 0;
    m_isr = 0;
    m_imr = mask;
    m_init_step = 0;
    m_expect_icw4 = false;
    m_read_isr = false;
    m_auto_eoi = false;
}

int Pic8259::PendingLine(uint8_t cascade_request) const {
    const unsigned requested = (m_irr | cascade_request) & static_cast<uint8_t>(~m_imr);
    if (requested == 0) return -1;
    const int line = __builtin_ctz(requested);
    // A line in service blocks itself and all lines below it in priority. In the fully nested
    // mode that the BIOS sets, the cascade line in service blocks every slave line.
    if (m_isr != 0 && __builtin_ctz(m_isr) <= line) return -1;
    return line;
}

uint8_t Pic8259::Acknowledge(int line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    m_irr &= static_cast<uint8_t>(~bit);
    if (!m_auto_eoi) m_isr |= bit;
    return static_cast<uint8_t>(m_base + line);
}

void Pic8259::WriteCommand(uint8_t value) {
    if (value & 0x10) {  // ICW1
        m_expect_icw4 = (value & 0x01) != 0;
        // Without ICW4 every function it selects is reset (8259A data sheet, ICW1 bit 0).
        if (!m_expect_icw4) m_auto_eoi = false;
        m_init_step = 2;
        m_imr = 0;
        m_isr = 0;
        m_irr = 0;
        m_read_isr = false;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) m_read_isr = (value & 0x01) != 0;
        return;
    }
    // OCW2: end of interrupt commands.
    const int command = value >> 5;
    if (command == 1) {  // non-specific end of interrupt: the highest-priority line in service
        m_isr &= static_cast<uint8_t>(m_isr - 1);  // clears the lowest set bit
    } else if (command == 5) {  // rotate on non-specific end of interrupt: treated as plain EOI
        WriteCommand(kNonSpecificEoi);
    } else if (command == 3 || command == 7) {
        // Specific end of interrupt; the rotating form also ends it (priorities stay fixed).
        m_isr &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
}

void Pic8259::WriteData(uint8_t value) {
    switch (m_init_step) {
        case 2:
            m_base = value & 0xf8;
            m_init_step = 3;
            return;
        case 3:
            m_init_step = m_expect_icw4 ? 4 : 0;
            return;
        case 4:
            m_auto_eoi = (value & 0x02) != 0;
            m_init_step = 0;
            return;
        default:
            m_imr = value;
    }
}

PicPair::PicPair() : m_master(0x08), m_slave(0x70) {}

void PicPair::Attach(PortBus& bus) {
    m_master_ports = bus.Register(kPicMasterCommand, kPicMasterData, this);
    m_slave_ports = bus.Register(kPicSlaveCommand, kPicSlaveData, this);
}

void PicPair::Reset() {
    // The AT BIOS leaves the timer, keyboard and cascade lines open; the rest masked until a
    // driver opens them. The programs set the masks they need themselves.
    m_master.Reset(0x08, 0xb8);
    m_slave.Reset(0x70, 0xfd);
    Changed();
}

void PicPair::Request(int irq) {
    if (irq < 8) {
        m_master.Request(irq);
    } else {
        m_slave.Request(irq - 8);
    }
    Changed();
}

uint8_t PicPair::CascadeRequest() const {
    // The slave's INT output drives the master's line 2 while the slave has a request that it
    // would pass on: a masked or blocked slave request does not hold up the master's lines.
    return m_slave.PendingLine() >= 0 ? uint8_t{1u << kCascadeLine} : uint8_t{0};
}

int PicPair::FindPendingIrq() const {
    const int line = m_master.PendingLine(CascadeRequest());
    if (line != kCascadeLine) return line;
    return 8 + m_slave.PendingLine();
}

uint8_t PicPair::AcknowledgeIrq(int irq) {
    uint8_t vector = 0;
    if (irq < 8) {
        vector = m_master.Acknowledge(irq);
    } else {
        m_master.Acknowledge(kCascadeLine);
        vector = m_slave.Acknowledge(irq - 8);
    }
    Changed();
    return vector;
}

uint8_t PicPair::ReadPort(uint16_t port) {
    switch (port) {
        case kPicMasterCommand:
            return static_cast<uint8_t>(m_master.ReadCommand() |
                                        (m_master.ReadsIsr() ? 0 : CascadeRequest()));
        case kPicMasterData:
            return m_master.ReadData();
        case kPicSlaveCommand:
            return m_slave.ReadCommand();
        default:
            return m_slave.ReadData();
    }
}

void PicPair::WritePort(uint16_t port, uint8_t value) {
    switch (port) {
        case kPicMasterCommand:
            m_master.WriteCommand(value);
            break;
        case kPicMasterData:
            m_master.WriteData(value);
            break;
        case kPicSlaveCommand:
            m_slave.WriteCommand(value);
            break;
        default:
            m_slave.WriteData(value);
            break;
    }
    Changed();
}

}  // namespace pc
