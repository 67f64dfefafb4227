#include "platform/pc/board/dma8237.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
constexpr uint16_t kLastChannelPort = 0x07;
constexpr uint16_t kStatusCommand = 0x08;
constexpr uint16_t kRequest = 0x09;
constexpr uint16_t kSingleMask = 0x0a;
constexpr uint16_t kMode = 0x0b;
constexpr uint16_t kClearFlipFlop = 0x0c;
constexpr uint16_t kMasterClear = 0x0d;
constexpr uint16_t kClearMasks = 0x0e;
constexpr uint16_t kAllMasks = 0x0f;
constexpr uint16_t kFirstPagePort = 0x81;
constexpr uint16_t kLastPagePort = 0x8f;
// Page register of channels 0 to 3, as offsets from 80h.
constexpr std::array<int, 4> kPageOffset = {7, 3, 1, 2};

constexpr uint8_t kModeDecrement = 0x20;
constexpr uint8_t kModeAutoInit = 0x10;
constexpr uint8_t kModeTypeMask = 0x0c;
constexpr uint8_t kModeTypeRead = 0x08;  // memory to device
}  // namespace

Dma8237::Dma8237(Clock& clock, Memory& memory) : m_clock(clock), m_memory(memory) {}

void Dma8237::Attach(PortBus& bus) {
    m_controller_ports = bus.Register(0x00, kAllMasks, this);
    m_page_ports = bus.Register(kFirstPagePort, kLastPagePort, this);
}

void Dma8237::Reset() {
    m_channels = {};
    m_pages = {};
    m_high_byte = false;
    m_status = 0;
    m_command = 0;
}

bool Dma8237::TransferToDevice(int channel, uint8_t& value, bool& terminal) {
    Channel& c = m_channels[channel];
    if (c.masked) return false;
    const uint32_t linear = (uint32_t{c.page} << 16 | c.current_address) & (kMemorySize - 1);
    value = (c.mode & kModeTypeMask) == kModeTypeRead ? m_memory.Raw()[linear] : 0xff;
    c.current_address =
        static_cast<uint16_t>(c.current_address + ((c.mode & kModeDecrement) ? -1 : 1));
    terminal = c.current_count == 0;
    c.current_count = static_cast<uint16_t>(c.current_count - 1);
    if (terminal) ReachTerminalCount(channel);
    return true;
}

uint32_t Dma8237::TransferBlockToDevice(int channel, uint8_t* out, uint32_t max) {
    Channel& c = m_channels[channel];
    const uint8_t* ram = m_memory.Raw();
    uint32_t done = 0;
    while (done < max && !c.masked) {
        // A block goes as far as the terminal count, the end of the page (its start, counting
        // down) or max, whichever comes first: inside it the addresses are consecutive.
        const bool down = (c.mode & kModeDecrement) != 0;
        const uint32_t to_terminal = uint32_t{c.current_count} + 1;
        const uint32_t to_page_end =
            down ? uint32_t{c.current_address} + 1 : 0x10000u - c.current_address;
        const uint32_t n = std::min({max - done, to_terminal, to_page_end});
        const uint32_t linear = (uint32_t{c.page} << 16 | c.current_address) & (kMemorySize - 1);
        if ((c.mode & kModeTypeMask) != kModeTypeRead) {
            std::memset(out + done, 0xff, n);
        } else if (!down) {
            std::memcpy(out + done, ram + linear, n);
        } else {
            for (uint32_t i = 0; i < n; ++i) out[done + i] = ram[linear - i];
        }
        const auto step = static_cast<uint16_t>(n);
        c.current_address =
            static_cast<uint16_t>(down ? c.current_address - step : c.current_address + step);
        c.current_count = static_cast<uint16_t>(c.current_count - step);
        done += n;
        if (n == to_terminal) ReachTerminalCount(channel);
    }
    return done;
}

// The byte just moved was the terminal count's: the status notes it, and the channel starts
// again from its base registers (auto-initialisation) or masks itself.
void Dma8237::ReachTerminalCount(int channel) {
    Channel& c = m_channels[channel];
    m_status |= static_cast<uint8_t>(1u << channel);
    if (c.mode & kModeAutoInit) {
        c.current_address = c.base_address;
        c.current_count = c.base_count;
    } else {
        c.masked = true;
    }
}

uint8_t Dma8237::NextFlipFlopByte(uint16_t word) {
    const uint8_t value =
        m_high_byte ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
    m_high_byte = !m_high_byte;
    return value;
}

uint8_t Dma8237::ReadPort(uint16_t port) {
    CatchUpDevices();
    if (port >= kFirstPagePort) return m_pages[port - 0x80];
    if (port <= kLastChannelPort) {
        const Channel& c = m_channels[port >> 1];
        return NextFlipFlopByte((port & 1) ? c.current_count : c.current_address);
    }
    if (port == kStatusCommand) {
        const uint8_t status = m_status;
        m_status &= 0xf0;  // reading clears the terminal count bits
        return status;
    }
    return 0xff;
}

void Dma8237::WritePort(uint16_t port, uint8_t value) {
    CatchUpDevices();
    if (port >= kFirstPagePort) {
        m_pages[port - 0x80] = value;
        for (int ch = 0; ch < 4; ++ch) {
            if (port - 0x80 == kPageOffset[ch]) m_channels[ch].page = value;
        }
    } else if (port <= kLastChannelPort) {
        Channel& c = m_channels[port >> 1];
        uint16_t& base = (port & 1) ? c.base_count : c.base_address;
        uint16_t& current = (port & 1) ? c.current_count : c.current_address;
        base = m_high_byte ? static_cast<uint16_t>((base & 0x00ff) | value << 8)
                           : static_cast<uint16_t>((base & 0xff00) | value);
        current = base;
        m_high_byte = !m_high_byte;
    } else {
        WriteController(port, value);
    }
    for (DmaDevice* device : m_devices) device->OnDmaWritten();
}

void Dma8237::WriteController(uint16_t port, uint8_t value) {
    switch (port) {
        case kStatusCommand:
            m_command = value;
            break;
        case kRequest:
            break;  // software requests: no device here uses them
        case kSingleMask:
            m_channels[value & 3].masked = (value & 4) != 0;
            break;
        case kMode:
            m_channels[value & 3].mode = value;
            break;
        case kClearFlipFlop:
            m_high_byte = false;
            break;
        case kMasterClear:
            for (auto& c : m_channels) c.masked = true;
            m_high_byte = false;
            m_status = 0;
            m_command = 0;
            break;
        case kClearMasks:
            for (auto& c : m_channels) c.masked = false;
            break;
        case kAllMasks:
            for (int ch = 0; ch < 4; ++ch) m_channels[ch].masked = (value >> ch) & 1;
            break;
        default:
            break;
    }
}

}  // namespace pc
