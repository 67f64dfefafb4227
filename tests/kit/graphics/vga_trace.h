// Reading the VGA traffic of a kit operation out of the machine's bus trace: the port writes to
// the VGA, and the stores into the A000h window with the Map Mask that was in force for each.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace kit_test {

using Kind = pc::BusEvent::Kind;

inline bool IsVgaPort(const pc::BusEvent& e) {
    return (e.kind == Kind::kPortRead || e.kind == Kind::kPortWrite) && e.address >= 0x3c0 &&
           e.address <= 0x3df;
}

inline bool IsWindowStore(const pc::BusEvent& e) {
    return e.kind == Kind::kMemWrite && e.address >= 0xa0000 && e.address <= 0xaffff;
}

// The VGA port accesses of a trace, in order.
inline std::vector<pc::BusEvent> VgaPortEvents(const std::vector<pc::BusEvent>& trace) {
    std::vector<pc::BusEvent> out;
    for (const auto& e : trace) {
        if (IsVgaPort(e)) out.push_back(e);
    }
    return out;
}

struct Store {
    uint8_t map_mask = 0;
    uint16_t offset = 0;
    uint8_t value = 0;
    friend bool operator==(const Store&, const Store&) = default;
};

// Follows the sequencer's index and Map Mask through 8- and 16-bit outputs and lists the byte
// stores into the window with the mask each one met.
struct MapMaskDecoder {
    std::vector<Store> stores;
    std::vector<uint8_t> mask_writes;  // every value written to the Map Mask, in order
    int word_stores = 0;

    explicit MapMaskDecoder(const std::vector<pc::BusEvent>& trace) {
        uint8_t index = 0xff;
        uint8_t mask = 0xff;
        auto data = [&](uint8_t value) {
            if (index == 0x02) {
                mask = value;
                mask_writes.push_back(value);
            }
        };
        for (const auto& e : trace) {
            if (e.kind == Kind::kPortWrite && e.address == 0x3c4) {
                index = static_cast<uint8_t>(e.value);
                if (e.width == 16) data(static_cast<uint8_t>(e.value >> 8));
            } else if (e.kind == Kind::kPortWrite && e.address == 0x3c5) {
                data(static_cast<uint8_t>(e.value));
            } else if (IsWindowStore(e)) {
                const auto offset = static_cast<uint16_t>(e.address - 0xa0000);
                if (e.width == 16) {
                    ++word_stores;
                    continue;
                }
                stores.push_back(Store{static_cast<uint8_t>(mask & 0x0f), offset,
                                       static_cast<uint8_t>(e.value)});
            }
        }
    }
};

// A port write as the trace records it.
inline pc::BusEvent PortWrite(uint16_t port, uint32_t value, uint8_t width = 8) {
    return pc::BusEvent{0, Kind::kPortWrite, width, port, value};
}

// The same event without its time, for comparing sequences.
inline pc::BusEvent Timeless(pc::BusEvent e) {
    e.time_ns = 0;
    return e;
}

}  // namespace kit_test
