// Intel 8237A DMA controller, the PC/AT's first controller: 8-bit channels 0 to 3.
//
// Register map (Intel 8237A data sheet; IBM PC/AT technical reference, "DMA Controller"):
//   00h/02h/04h/06h  channel 0-3 base and current address (low byte, then high byte)
//   01h/03h/05h/07h  channel 0-3 base and current count (low, then high; N moves N + 1 bytes)
//   08h  read: status (bits 0-3 terminal count reached, cleared by the read); write: command
//   09h  request     0Ah  single mask (bit 2 set masks, bits 1-0 the channel)
//   0Bh  mode: bits 7-6 transfer mode, bit 5 address decrement, bit 4 auto-initialise,
//        bits 3-2 type (01 write to memory, 10 read from memory, 00 verify), bits 1-0 channel
//   0Ch  clear the byte flip-flop   0Dh  master clear   0Eh  clear all masks   0Fh  all masks
//   87h/83h/81h/82h  page registers of channels 0-3 (bits 16-23 of the address)
// Only the low 16 bits of the address count: the address wraps inside its 64 KB page. The
// count passing from 0 to FFFFh is the terminal count; without auto-initialisation the channel
// then masks itself. Memory reads go straight to conventional memory.
//
// A device pulls its bytes with TransferToDevice, or many at once with TransferBlockToDevice,
// when it catches up with its own timeline. So
// that it catches up before the controller changes (and sees the counts as they were), the
// controller calls before_access ahead of every register access and after_write after every
// write.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/pc/board/memory.h"
#include "platform/pc/board/port_bus.h"

namespace pc {

class Dma8237 : public PortHandler {
public:
    // Transfers read the conventional memory they are given.
    explicit Dma8237(Memory& memory);
    Dma8237(const Dma8237&) = delete;
    Dma8237& operator=(const Dma8237&) = delete;

    void Attach(PortBus& bus);
    void Reset();
    void SetObservers(std::function<void()> before_access, std::function<void()> after_write);

    // One single transfer of `channel` for a device that takes bytes: false while the channel
    // is masked. `value` is the byte read from memory (FFh for write and verify transfers,
    // which this machine's devices do not drive); `terminal` tells the terminal count.
    bool TransferToDevice(int channel, uint8_t& value, bool& terminal);
    // Up to `max` single transfers of `channel` at once, exactly as that many TransferToDevice
    // calls make them until one is refused: the bytes in `out`, in order, read from memory as
    // blocks up to the terminal count or the end of the page. Returns the transfers made (fewer
    // than max when the channel is masked, or masks itself at its terminal count).
    uint32_t TransferBlockToDevice(int channel, uint8_t* out, uint32_t max);
    bool Masked(int channel) const { return m_channels[channel].masked; }
    uint16_t CurrentAddress(int channel) const { return m_channels[channel].current_address; }
    uint16_t CurrentCount(int channel) const { return m_channels[channel].current_count; }
    uint16_t BaseCount(int channel) const { return m_channels[channel].base_count; }
    uint8_t Page(int channel) const { return m_channels[channel].page; }
    uint8_t Mode(int channel) const { return m_channels[channel].mode; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

private:
    struct Channel {
        uint16_t base_address = 0;
        uint16_t current_address = 0;
        uint16_t base_count = 0;
        uint16_t current_count = 0;
        uint8_t mode = 0;
        uint8_t page = 0;
        bool masked = true;
    };
    void WriteController(uint16_t port, uint8_t value);
    void ReachTerminalCount(int channel);
    uint8_t NextFlipFlopByte(uint16_t word);

    Memory& m_memory;
    std::function<void()> m_before_access;
    std::function<void()> m_after_write;
    PortRange m_controller_ports;
    PortRange m_page_ports;
    std::array<Channel, 4> m_channels;
    std::array<uint8_t, 16> m_pages{};  // 80h-8Fh as written (the channel pages among them)
    bool m_high_byte = false;           // the byte flip-flop
    uint8_t m_status = 0;
    uint8_t m_command = 0;
};

}  // namespace pc
