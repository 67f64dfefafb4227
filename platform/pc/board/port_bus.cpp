#include "platform/pc/board/port_bus.h"

#include <cassert>
#include <string>

#include "platform/pc/run_control.h"

namespace pc {

PortRange& PortRange::operator=(PortRange&& other) noexcept {
    if (this != &other) {
        Release();
        m_bus = other.m_bus;
        m_first = other.m_first;
        m_last = other.m_last;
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
    for (uint32_t p = first; p <= last; ++p) {
        if (m_handlers[p] != nullptr) {
            // Two devices answering one port is a wiring mistake of the machine, never meant.
            static constexpr char kDigits[] = "0123456789abcdef";
            std::string name = "port 0000h";
            for (int i = 0; i < 4; ++i) name[8 - i] = kDigits[(p >> (4 * i)) & 15];
            throw MachineFault(name + " is claimed by two devices");
        }
    }
    for (uint32_t p = first; p <= last; ++p) m_handlers[p] = handler;
    return PortRange(this, first, last);
}

void PortBus::Unregister(uint16_t first, uint16_t last) {
    for (uint32_t p = first; p <= last; ++p) m_handlers[p] = nullptr;
}

}  // namespace pc
