/*
 * Fills and clears the per-port tables that the bus's inline reads and writes look up. Register
 * must come first, since a fast way or register pair is refused unless the chip already holds the
 * port. Both are kept once in small tables, with a one-byte slot number per port pointing at them.
 * Releasing the PortRange clears the ports' handlers and slot numbers together, but leaves the
 * table entries for reuse.
 */
#include "platform/pc/board/port_bus.h"

#include <cassert>

#include "platform/pc/run_control.h"

namespace pc {

PortRange& PortRange::operator=(PortRange&& other) noexcept {
    if (this != &other) {
        // The range held so far is given up first, or its ports would stay claimed with no handle
        // left to free them.
        Release();
        m_bus = other.m_bus;
        m_first = other.m_first;
        m_last = other.m_last;
        // The source's destructor must not unregister the ports that now belong here.
        other.m_bus = nullptr;
    }
    return *this;
}

void PortRange::Release() {
    if (m_bus) m_bus->Unregister(m_first, m_last);
    // A later call, such as the destructor's, then does nothing.
    m_bus = nullptr;
}

PortRange PortBus::Register(uint16_t first, uint16_t last, PortHandler* handler) {
    assert(first <= last);
    // The counter is wider than a port: with last = FFFFh a 16-bit one would wrap to 0 and never
    // end the loop. All ports are checked before any is set, so a throw leaves the table
    // unchanged.
    for (uint32_t p = first; p <= last; ++p) {
        if (m_handlers[p] != nullptr) {
            // Two devices answering one port is a wiring mistake of the machine, never meant.
            throw MachineFault("port " + HexName(p, 4) + " is claimed by two devices");
        }
    }
    for (uint32_t p = first; p <= last; ++p) m_handlers[p] = handler;
    return PortRange(this, first, last);
}

void PortBus::Unregister(uint16_t first, uint16_t last) {
    for (uint32_t p = first; p <= last; ++p) {
        m_handlers[p] = nullptr;
        m_way_of[p] = 0;
        // WritePair looks only at this slot, not at the handler, so a stale one would still store
        // through the old chip's pointers.
        m_pair_of[p] = 0;
    }
}

void PortBus::RegisterFastWay(uint16_t port, PortHandler* chip, PortFastWay way) {
    if (chip == nullptr || m_handlers[port] != chip) {
        throw MachineFault("a fast way for port " + HexName(port, 4) +
                           ", which the device does not hold");
    }
    // Slots count from 1 because 0 means none; ports with the same read function share a slot.
    size_t slot = 1;
    while (slot <= m_way_count && m_ways[slot].read != way.read) ++slot;
    if (slot > m_way_count) {
        if (m_way_count == kMaxFastWays) throw MachineFault("too many fast ways on the port bus");
        m_ways[++m_way_count] = way;
    }
    m_way_of[port] = static_cast<uint8_t>(slot);
}

void PortBus::RegisterPair(uint16_t port, PortHandler* chip, const PortRegisterPair& pair) {
    const auto data_port = static_cast<uint16_t>(port + 1);
    if (chip == nullptr || m_handlers[port] != chip || m_handlers[data_port] != chip) {
        throw MachineFault("a register pair at ports " + HexName(port, 4) + " and " +
                           HexName(data_port, 4) + ", which the device does not hold");
    }
    // WritePair stores through all three pointers unchecked.
    if (pair.index == nullptr || pair.data == nullptr || pair.derived == nullptr) {
        throw MachineFault("a register pair at port " + HexName(port, 4) +
                           " without its registers");
    }
    // The slot of the same pair when it was registered before (a chip drops its pairs and
    // registers them again).
    size_t slot = 1;
    while (slot <= m_pair_count &&
           (m_pairs[slot].index != pair.index || m_pairs[slot].data != pair.data ||
            m_pairs[slot].derived != pair.derived ||
            m_pairs[slot].index_value != pair.index_value ||
            m_pairs[slot].derived_mask != pair.derived_mask)) {
        ++slot;
    }
    if (slot > m_pair_count) {
        // Entries are never removed, so the limit counts the distinct pairs registered over the
        // life of the bus.
        if (m_pair_count == kMaxFastWays)
            throw MachineFault("too many register pairs on the port bus");
        m_pairs[++m_pair_count] = pair;
    }
    // A port has one pair at a time; a later registration replaces it.
    m_pair_of[port] = static_cast<uint8_t>(slot);
}

}  // namespace pc
