// The I/O port bus: 65536 byte ports. A device registers a handler for a range of ports and
// keeps the returned handle; the handle unregisters the range when it goes. A port with nothing
// behind it reads FFh and ignores writes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/time.h"
#include "platform/pc/wait_condition.h"

namespace pc {

class PortHandler {
public:
    virtual ~PortHandler() = default;
    virtual uint8_t ReadPort(uint16_t port) = 0;
    virtual void WritePort(uint16_t port, uint8_t value) = 0;
    // A 16-bit write to port and port + 1, both this handler's: the low byte to port first, as
    // two writes (an index and its data register in one output, for one).
    virtual void WritePort16(uint16_t port, uint16_t value) {
        WritePort(port, static_cast<uint8_t>(value));
        WritePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
    // For a declared wait on port (Machine::WaitIn8): when, from from_ns to until_ns, the port's
    // answer first meets `condition` if nothing happens on the bus and no event runs, and until
    // when it meets it from then on. The wait asks after a read that did not meet it: the reads
    // in between may change nothing but what that read changed already (a read of Input Status 1
    // resets the attribute flip-flop, the same each time). False, the default: not known (the
    // answer counts the reads, or moves in a way the handler does not describe), and the wait
    // makes its reads one by one.
    virtual bool FindAnswer(uint16_t /*port*/, TimeNs /*from_ns*/, TimeNs /*until_ns*/,
                            const WaitCondition& /*condition*/, AnswerSpan& /*span*/) {
        return false;
    }
};

class PortBus;

class PortRange {
public:
    PortRange() = default;
    PortRange(PortBus* bus, uint16_t first, uint16_t last)
        : m_bus(bus), m_first(first), m_last(last) {}
    PortRange(const PortRange&) = delete;
    PortRange& operator=(const PortRange&) = delete;
    PortRange(PortRange&& other) noexcept { *this = static_cast<PortRange&&>(other); }
    PortRange& operator=(PortRange&& other) noexcept;
    ~PortRange() { Release(); }
    void Release();

private:
    PortBus* m_bus = nullptr;
    uint16_t m_first = 0;
    uint16_t m_last = 0;
};

class PortBus {
public:
    PortBus() { m_handlers.fill(nullptr); }
    PortBus(const PortBus&) = delete;
    PortBus& operator=(const PortBus&) = delete;

    // Ports first..last go to handler. A port that another handler holds stops the run with a
    // machine fault naming it.
    [[nodiscard]] PortRange Register(uint16_t first, uint16_t last, PortHandler* handler);
    void Unregister(uint16_t first, uint16_t last);

    uint8_t Read(uint16_t port) {
        PortHandler* h = m_handlers[port];
        return h ? h->ReadPort(port) : 0xff;
    }
    void Write(uint16_t port, uint8_t value) {
        if (PortHandler* h = m_handlers[port]) h->WritePort(port, value);
    }
    // The low byte to port, then the high byte to port + 1.
    void Write16(uint16_t port, uint16_t value) {
        const auto next = static_cast<uint16_t>(port + 1);
        PortHandler* h = m_handlers[port];
        if (h && h == m_handlers[next]) {
            h->WritePort16(port, value);
            return;
        }
        Write(port, static_cast<uint8_t>(value));
        Write(next, static_cast<uint8_t>(value >> 8));
    }
    // A declared wait's question (PortHandler::FindAnswer). A port with nothing behind it reads
    // FFh for ever.
    bool FindAnswer(uint16_t port, TimeNs from_ns, TimeNs until_ns, const WaitCondition& condition,
                    AnswerSpan& span) {
        if (PortHandler* h = m_handlers[port]) {
            return h->FindAnswer(port, from_ns, until_ns, condition, span);
        }
        span = condition.Holds(0xff) ? AnswerSpan{from_ns, kNever} : AnswerSpan{};
        return true;
    }
    bool Claimed(uint16_t port) const { return m_handlers[port] != nullptr; }
    PortHandler* HandlerOf(uint16_t port) const { return m_handlers[port]; }

private:
    std::array<PortHandler*, 65536> m_handlers;
};

}  // namespace pc
