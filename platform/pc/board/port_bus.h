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
    // A 16-bit write to port and port + 1, both this handler's: the low byte to port first, as
    // two writes (an index and its data register in one output, for one).
    virtual void WritePort16(uint16_t port, uint16_t value) {
        WritePort(port, static_cast<uint8_t>(value));
        WritePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
    // How long a read of port keeps giving the value it gives now, if nothing else happens on
    // the bus and no event runs: the machine uses it to let a poll loop skip ahead. A handler
    // whose reads are used as delays, or whose answer depends on the number of reads, keeps the
    // default (no skipping).
    virtual TimeNs ReadStableUntilNs(uint16_t /*port*/, TimeNs now_ns) { return now_ns; }
    // A read and how long its answer stays, in one call (a handler may answer both at once).
    virtual uint8_t ReadPortStable(uint16_t port, TimeNs now_ns, TimeNs& stable_until_ns) {
        const uint8_t value = ReadPort(port);
        stable_until_ns = ReadStableUntilNs(port, now_ns);
        return value;
    }

    // How the answer of port goes on from now_ns to until_ns, for a poll loop that keeps reading
    // while the answer is one of `values`: the first moment it is none of them (kNever if there
    // is none before until_ns), the last moment at or before until_ns that it changed (now_ns if
    // it does not), and the shortest time that any answer lasts in between. The machine uses it
    // to skip a whole cycle of answers (docs/machine.md). False, the default: not known, and the
    // loop is skipped answer by answer.
    struct PollSpan {
        TimeNs leaves_ns = kNever;
        TimeNs last_change_ns = 0;
        TimeNs shortest_ns = 0;
    };
    virtual bool DescribePoll(uint16_t /*port*/, TimeNs /*now_ns*/, TimeNs /*until_ns*/,
                              const uint32_t* /*values*/, int /*count*/, PollSpan& /*span*/) {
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
    uint8_t ReadStable(uint16_t port, TimeNs now_ns, TimeNs& stable_until_ns) {
        PortHandler* h = m_handlers[port];
        if (!h) {
            // A port with nothing behind it is read as a delay or a probe (the FM chip's
            // delay reads, a search for a card), never polled for a change: no skipping.
            stable_until_ns = now_ns;
            return 0xff;
        }
        return h->ReadPortStable(port, now_ns, stable_until_ns);
    }
    TimeNs ReadStableUntilNs(uint16_t port, TimeNs now_ns) {
        PortHandler* h = m_handlers[port];
        return h ? h->ReadStableUntilNs(port, now_ns) : now_ns;
    }
    bool Claimed(uint16_t port) const { return m_handlers[port] != nullptr; }
    PortHandler* HandlerOf(uint16_t port) const { return m_handlers[port]; }

private:
    std::array<PortHandler*, 65536> m_handlers;
};

}  // namespace pc
