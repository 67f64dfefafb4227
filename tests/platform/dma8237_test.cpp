// The DMA controller's block transfers against its single transfers: the same bytes, the same
// addresses and counts, the same terminal count, auto-initialisation and masking.
#include "platform/pc/board/dma8237.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc/board/memory.h"
#include "platform/pc/board/port_bus.h"
#include "platform/pc/clock.h"

namespace {

constexpr int kChannel = 1;

// A controller over its own memory, its channel 1 programmed through the ports.
struct Controller {
    pc::Clock clock;
    pc::Memory memory;
    pc::PortBus bus;
    pc::Dma8237 dma{clock, memory};

    Controller(uint8_t mode, uint32_t linear, uint16_t count) {
        dma.Attach(bus);
        dma.Reset();
        uint8_t* ram = memory.Raw();
        for (uint32_t i = 0; i < pc::kMemorySize; ++i) {
            ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + (i >> 16) * 0x35);
        }
        bus.Write(0x0a, 0x05);  // mask channel 1
        bus.Write(0x0c, 0x00);
        bus.Write(0x0b, mode);
        bus.Write(0x02, static_cast<uint8_t>(linear));
        bus.Write(0x02, static_cast<uint8_t>(linear >> 8));
        bus.Write(0x83, static_cast<uint8_t>(linear >> 16));
        bus.Write(0x03, static_cast<uint8_t>(count));
        bus.Write(0x03, static_cast<uint8_t>(count >> 8));
        bus.Write(0x0a, 0x01);  // unmask it
    }
};

// What a device sees and what the controller keeps after a series of transfers.
struct Outcome {
    std::vector<uint8_t> bytes;
    uint16_t address = 0;
    uint16_t count = 0;
    bool masked = false;
    uint8_t status = 0;
};

Outcome Finish(Controller& c, std::vector<uint8_t> bytes) {
    return Outcome{std::move(bytes), c.dma.CurrentAddress(kChannel), c.dma.CurrentCount(kChannel),
                   c.dma.Masked(kChannel), c.bus.Read(0x08)};
}

// The reference: one single transfer after another, as many as asked, until one is refused.
Outcome BySingles(Controller& c, const std::vector<uint32_t>& pulls) {
    std::vector<uint8_t> bytes;
    for (const uint32_t pull : pulls) {
        for (uint32_t i = 0; i < pull; ++i) {
            uint8_t value = 0;
            bool terminal = false;
            if (!c.dma.TransferToDevice(kChannel, value, terminal)) break;
            bytes.push_back(value);
        }
    }
    return Finish(c, std::move(bytes));
}

Outcome ByBlocks(Controller& c, const std::vector<uint32_t>& pulls) {
    std::vector<uint8_t> bytes;
    for (const uint32_t pull : pulls) {
        std::vector<uint8_t> block(pull);
        const uint32_t got = c.dma.TransferBlockToDevice(kChannel, block.data(), pull);
        EXPECT_LE(got, pull);
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    }
    return Finish(c, std::move(bytes));
}

struct BlockCase {
    const char* name;
    uint8_t mode;  // written to port 0Bh: type, auto-initialisation, direction, channel 1
    uint32_t linear;
    uint16_t count;               // N moves N + 1 bytes
    std::vector<uint32_t> pulls;  // bytes the device asks for, in turn
    size_t expected_bytes;
};

TEST(Dma8237, BlocksMoveWhatSingleTransfersMove) {
    const BlockCase cases[] = {
        {"within the page", 0x49, 0x25000, 999, {100, 300, 600}, 1000},
        {"across the page's end, wrapping to its start", 0x49, 0x2fff0, 31, {8, 24}, 32},
        {"past the terminal count, which masks the channel", 0x49, 0x25000, 9, {4, 20, 5}, 10},
        {"auto-initialised at the terminal count", 0x59, 0x2fffc, 9, {7, 25}, 32},
        {"counting down across the page's start", 0x69, 0x30004, 15, {3, 40}, 16},
        {"a verify transfer, which reads no memory", 0x41, 0x25000, 7, {8}, 8},
        {"a whole page from its start", 0x49, 0x40000, 0xffff, {70000}, 65536},
        {"a page above the first megabyte, which wraps into it", 0x49, 0x13fff8, 15, {16}, 16},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Controller singles(c.mode, c.linear, c.count);
        Controller blocks(c.mode, c.linear, c.count);
        const Outcome want = BySingles(singles, c.pulls);
        const Outcome got = ByBlocks(blocks, c.pulls);
        EXPECT_EQ(want.bytes.size(), c.expected_bytes);
        EXPECT_EQ(got.bytes, want.bytes);
        EXPECT_EQ(got.address, want.address);
        EXPECT_EQ(got.count, want.count);
        EXPECT_EQ(got.masked, want.masked);
        EXPECT_EQ(got.status, want.status);
    }
}

// The page wrap itself, against the memory: 16 bytes to the page's end, then its start.
TEST(Dma8237, BlockReadWrapsInsideItsPage) {
    Controller c(0x49, 0x2fff0, 31);
    std::vector<uint8_t> block(32);
    ASSERT_EQ(c.dma.TransferBlockToDevice(kChannel, block.data(), 32), 32u);
    const uint8_t* ram = c.memory.Raw();
    for (uint32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(block[k], ram[k < 16 ? 0x2fff0 + k : 0x20000 + (k - 16)]) << k;
    }
    EXPECT_NE(ram[0x30000], ram[0x20000]) << "the pages must look different";
    EXPECT_TRUE(c.dma.Masked(kChannel));
    EXPECT_EQ(c.dma.TransferBlockToDevice(kChannel, block.data(), 1), 0u) << "masked: refused";
}

}  // namespace
