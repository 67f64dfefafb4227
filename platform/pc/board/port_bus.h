// The I/O port bus: 65536 byte ports. A device registers a handler for a range of ports and
// keeps the returned handle; the handle unregisters the range when it goes. A port with nothing
// behind it reads FFh and ignores writes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/time.h"

namespace pc {

class PortHandler {
public:
    virtual ~PortHandler() = default;
    virtual uint8_t ReadPort(uint16_t port) = 0;
    virtual void WritePort(uint16_t port, uint8_t value) = 0;
    // How long a read of port keeps giving the value it gives now, if nothing else happens on
    // the bus and no event runs: the machine uses it to let a poll loop skip ahead. A handler
    // whose reads are used as delays, or whose answer depends on the number of reads, keeps the
    // default (no skipping).
    virtual TimeNs ReadStableUntilNs(uint16_t /*port*/, TimeNs now_ns) { return now_ns; }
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
    TimeNs ReadStableUntilNs(uint16_t port, TimeNs now_ns) {
        PortHandler* h = m_handlers[port];
        return h ? h->ReadStableUntilNs(port, now_ns) : kNever;
    }
    bool Claimed(uint16_t port) const { return m_handlers[port] != nullptr; }

private:
    std::array<PortHandler*, 65536> m_handlers;
};

}  // namespace pc
