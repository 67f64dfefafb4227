// Intel 8259A programmable interrupt controllers, master at 20h/21h and slave at A0h/A1h, the
// slave cascaded into the master's line 2 (the PC/AT wiring).
//
// Register map (Intel 8259A data sheet; IBM PC/AT technical reference, "Interrupts"):
//   20h/A0h write: ICW1 (bit 4 set), OCW2 (bits 4-3 = 00: end of interrupt), OCW3 (01: read
//                  register select).  read: IRR or ISR as OCW3 selected.
//   21h/A1h write: ICW2-ICW4 during initialisation, else OCW1, the mask (bit n masks line n).
//           read:  the mask.
// Lines are edge triggered as the BIOS programs them: a request sets the line's IRR bit, which
// stays until the processor acknowledges it. Priorities are fixed, line 0 highest. A line in
// service blocks itself and every line of lower priority until its end of interrupt.
#pragma once

#include <cstdint>

#include "platform/pc/board/port_bus.h"

namespace pc {

constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kPicMasterData = 0x21;
constexpr uint16_t kPicSlaveCommand = 0xa0;
constexpr uint16_t kPicSlaveData = 0xa1;
constexpr uint8_t kNonSpecificEoi = 0x20;

class Pic8259 {
public:
    explicit Pic8259(uint8_t vector_base) : m_base(vector_base) {}
    Pic8259(const Pic8259&) = delete;
    Pic8259& operator=(const Pic8259&) = delete;

    void Reset(uint8_t vector_base, uint8_t mask);
    void Request(int line) { m_irr |= static_cast<uint8_t>(1u << line); }
    void Clear(int line) { m_irr &= static_cast<uint8_t>(~(1u << line)); }
    // The line that would interrupt now, or -1. A master passes the line its slave raises as
    // cascade_request (the slave's output drives that input while it has a deliverable request).
    int PendingLine(uint8_t cascade_request = 0) const;
    // The processor's acknowledge: the line goes from requested to in service.
    uint8_t Acknowledge(int line);
    void WriteCommand(uint8_t value);
    void WriteData(uint8_t value);
    uint8_t ReadCommand() const { return m_read_isr ? m_isr : m_irr; }
    bool ReadsIsr() const { return m_read_isr; }
    uint8_t ReadData() const { return m_imr; }

    uint8_t Irr() const { return m_irr; }
    uint8_t Isr() const { return m_isr; }
    uint8_t Imr() const { return m_imr; }
    uint8_t VectorBase() const { return m_base; }

private:
    uint8_t m_base;
    uint8_t m_irr = 0;
    uint8_t m_isr = 0;
    uint8_t m_imr = 0xff;
    int m_init_step = 0;  // 0: operating; 2..4: expecting ICW2..ICW4
    bool m_expect_icw4 = false;
    bool m_read_isr = false;
    bool m_auto_eoi = false;
};

// The two controllers as the processor sees them.
class PicPair : public PortHandler {
public:
    PicPair();
    void Attach(PortBus& bus);
    // As the BIOS leaves them: vectors 08h and 70h, every line unmasked but those without a
    // device (see the .cpp).
    void Reset();
    // An edge on interrupt line irq (0-15).
    void Request(int irq);
    // Highest-priority deliverable interrupt: its IRQ number (0-15), or -1. AcknowledgeIrq sets
    // it in service and gives its vector. Every access asks, so it is found again at each change
    // of the controllers (a request, an acknowledge, a port write, a reset) and kept.
    int PendingIrq() const { return m_pending_irq; }
    uint8_t AcknowledgeIrq(int irq);

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    const Pic8259& Master() const { return m_master; }
    const Pic8259& Slave() const { return m_slave; }

private:
    static constexpr int kCascadeLine = 2;
    uint8_t CascadeRequest() const;
    // The deliverable interrupt found from the controllers' registers.
    int FindPendingIrq() const;
    void Changed() { m_pending_irq = FindPendingIrq(); }

    Pic8259 m_master;
    Pic8259 m_slave;
    PortRange m_master_ports;
    PortRange m_slave_ports;
    int m_pending_irq = -1;
};

}  // namespace pc
