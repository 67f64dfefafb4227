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

// A chip's fast way for one of its ports: a plain function that the bus calls in place of the
// handler's virtual ReadPort, with exactly its effect. A chip registers it for a port that
// programs read in loops (a status polled), where the virtual call and the chip's switch over
// its ports are most of the access; the body is the chip's own, inline in its function. The
// machine passes the access's time, runs the events and interrupts on its way and records it
// around the bus, as for any port.
struct PortFastWay {
    uint8_t (*read)(PortHandler& chip, uint16_t port) = nullptr;  // ReadPort
};

// An index and data pair that the bus sets itself, with plain stores and no call: a 16-bit write
// to the chip's index port whose low byte is `index_value` stores that index into `index`, the
// high byte into `data` (the register that index selects) and the high byte & derived_mask into
// `derived` (a value the chip keeps of that register). A chip registers one only for a register
// whose write does nothing else (no picture, timing or interrupt changes with it); drawing sets
// such a pair for each pixel, and the bus takes the write where the chip's own 16-bit write
// would have taken it the same way.
struct PortRegisterPair {
    uint8_t* index = nullptr;
    uint8_t* data = nullptr;
    uint8_t* derived = nullptr;
    uint8_t index_value = 0;
    uint8_t derived_mask = 0xff;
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
    // The fast way of a port that `chip` holds; it goes when the chip's range does. A chip that
    // does not hold the port stops the run with a machine fault.
    void RegisterFastWay(uint16_t port, PortHandler* chip, PortFastWay way);
    // The register pair of index port `port` (its data port port + 1), both of which `chip`
    // holds; it goes when the chip's range does, or with DropPair. A chip that does not hold
    // both ports stops the run with a machine fault.
    void RegisterPair(uint16_t port, PortHandler* chip, const PortRegisterPair& pair);
    void DropPair(uint16_t port) { m_pair_of[port] = 0; }

    uint8_t Read(uint16_t port) {
        PortHandler* h = m_handlers[port];
        if (!h) return 0xff;
        const PortFastWay& way = m_ways[m_way_of[port]];
        return way.read ? way.read(*h, port) : h->ReadPort(port);
    }
    void Write(uint16_t port, uint8_t value) {
        if (PortHandler* h = m_handlers[port]) h->WritePort(port, value);
    }
    // A 16-bit write that a registered pair takes (PortRegisterPair): true when it is done;
    // false when Write16 must take it.
    bool WritePair(uint16_t port, uint16_t value) {
        const uint8_t slot = m_pair_of[port];
        if (slot == 0) return false;
        const PortRegisterPair& pair = m_pairs[slot];
        const auto index = static_cast<uint8_t>(value);
        if (index != pair.index_value) return false;
        const auto data = static_cast<uint8_t>(value >> 8);
        *pair.index = index;
        *pair.data = data;
        *pair.derived = static_cast<uint8_t>(data & pair.derived_mask);
        return true;
    }
    // The low byte to port, then the high byte to port + 1 (the machine tries WritePair first).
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
    static constexpr size_t kMaxFastWays = 8;

    std::array<PortHandler*, 65536> m_handlers;
    // Each port's fast way, as an index into m_ways; 0, a way with neither function, for none.
    std::array<uint8_t, 65536> m_way_of{};
    std::array<PortFastWay, kMaxFastWays + 1> m_ways{};
    size_t m_way_count = 0;
    // Each index port's register pair, as an index into m_pairs; 0 for none.
    std::array<uint8_t, 65536> m_pair_of{};
    std::array<PortRegisterPair, kMaxFastWays + 1> m_pairs{};
    size_t m_pair_count = 0;
};

}  // namespace pc
