/*
 * Claims and frees port ranges in the bus's handler table, through a move-only handle whose
 * release clears its slots.
 */
#include "platform/pc/board/port_bus.h"

#include <cassert>

#include "platform/pc/run_control.h"

namespace pc {

PortRange& PortRange::operator=(PortRange&& other) noexcept {
    if (this != &other) {
        Release();
        m_bus = other.m_bus;
        m_first = other.m_first;
        m_last = other.m_last;
        // Leaves the source empty, so its destructor does not unregister the range that has just
        // moved.
        other.m_bus = nullptr;
    }
    return *this;
}

void PortRange::Release() {
    if (m_bus) m_bus->Unregister(m_first, m_last);
    m_bus = nullptr;
}

PortRange PortBus::Register(uint16_t first, uint16_t last, PortHandler* handler) {
    assert(first <= last);
    // The whole range is checked before a slot is written, so a conflict leaves the table
    // unchanged. The 32-bit index lets a range ending at FFFFh terminate.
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
    for (uint32_t p = first; p <= last; ++p) m_handlers[p] = nullptr;
}

}  // namespace pc
