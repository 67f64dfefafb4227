// The 1 MiB address space. Conventional memory is one byte array: the vector table at
// 0000:0000, the BIOS data area at 0040:0000, DOS, the program and its heap below A000:0000.
// Accesses to A0000h-BFFFFh (the VGA's graphics window and the text buffer at B800h) go to the
// video window handler when one is attached, and to plain RAM otherwise; the handler's direct way
// into video memory (video_window.h) is registered here beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/video_window.h"

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kVideoWindowFirst = 0xa0000;
constexpr uint32_t kVideoWindowLast = 0xbffff;

class Memory {
public:
    Memory() : m_ram(kMemorySize, 0) {}
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    void Reset();
    // The window's handler and the direct way it keeps (video_window.h).
    void AttachVideo(VideoWindow* window, VideoDirectWay* direct) {
        m_video = window;
        m_direct = direct ? direct : &m_no_direct;
    }
    // The direct way into the window: one that takes nothing while no handler gives its own.
    VideoDirectWay& Direct() { return *m_direct; }

    static constexpr bool IsVideo(uint32_t linear) {
        return linear >= kVideoWindowFirst && linear <= kVideoWindowLast;
    }
    uint8_t Read8(uint32_t linear) {
        linear &= kMemorySize - 1;
        if (IsVideo(linear) && m_video) return m_video->ReadVideo(linear);
        return m_ram[linear];
    }
    void Write8(uint32_t linear, uint8_t value) {
        linear &= kMemorySize - 1;
        if (IsVideo(linear) && m_video) {
            m_video->WriteVideo(linear, value);
            return;
        }
        if (linear >= 0xc0000) return;  // ROM: writes are ignored
        m_ram[linear] = value;
    }
    uint16_t Read16(uint32_t linear) {
        return static_cast<uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
    }
    void Write16(uint32_t linear, uint16_t value) {
        Write8(linear, static_cast<uint8_t>(value));
        Write8(linear + 1, static_cast<uint8_t>(value >> 8));
    }
    // Direct access to conventional memory and ROM for the BIOS, DOS and DMA (never video).
    uint8_t* Raw() { return m_ram.data(); }

private:
    std::vector<uint8_t> m_ram;
    VideoWindow* m_video = nullptr;
    VideoDirectWay m_no_direct;
    VideoDirectWay* m_direct = &m_no_direct;
};

}  // namespace pc
