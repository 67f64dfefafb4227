// Runs TAPESTRY in-process on a headless machine and lets a test act at every frame: read the
// program's globals, the display start and the video memory (directly, without machine time),
// press keys, and collect the console text and the mixed sound.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "programs/tapestry/scroll_text.h"
#include "programs/tapestry/tapestry.h"

namespace tapestry_test {

inline constexpr pc::KeyCode kSpace{0x39, false};
inline constexpr pc::KeyCode kEsc{0x01, false};
inline constexpr pc::KeyCode kUp{0x48, true};
inline constexpr pc::KeyCode kDown{0x50, true};
inline constexpr pc::KeyCode kCtrl{0x1d, false};
inline constexpr pc::KeyCode kC{0x2e, false};
inline constexpr pc::KeyCode kP{0x19, false};
inline constexpr pc::KeyCode kH{0x23, false};
inline constexpr pc::KeyCode kShift{0x2a, false};

inline std::vector<uint8_t> ReadBinFile(const char* name) {
    std::ifstream in(std::filesystem::path(KIT_BIN_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline pc::MachineConfig TapestryConfig(bool sound_blaster, bool ems = false) {
    pc::MachineConfig config;
    config.sound_blaster = sound_blaster;
    config.ems = ems;
    config.clock_seconds = 12 * 3600 + 34 * 60 + 56;
    config.program_name = "tapestry";
    config.data_dir = KIT_BIN_DIR;
    return config;
}

class TapestryRun : public pc::HostHooks {
public:
    using FrameAction = std::function<void(TapestryRun&, const pc::Frame&)>;

    explicit TapestryRun(pc::MachineConfig config)
        : m_machine(std::make_unique<pc::Machine>(config, this)) {}

    pc::Machine& Machine() { return *m_machine; }
    int Run(FrameAction action) {
        m_action = std::move(action);
        return m_machine->Run(&programs::tapestry::Main);
    }
    void Stop() { throw pc::PowerOff{}; }

    // A key pressed now and released 40 ms later (with Shift held around it when asked).
    void Tap(pc::KeyCode key, pc::KeyCode modifier = {}) {
        pc::Keyboard& keyboard = m_machine->Keyboard();
        if (modifier.make) keyboard.Press(modifier);
        keyboard.Press(key);
        m_machine->Events().Schedule(m_machine->Now() + 40 * pc::kNsPerMs,
                                     [&keyboard, key, modifier] {
                                         keyboard.Release(key);
                                         if (modifier.make) keyboard.Release(modifier);
                                     });
    }

    const std::string& Text() const { return m_text; }
    const std::vector<int16_t>& Audio() const { return m_audio; }
    const std::vector<pc::TimeNs>& FrameTimes() const { return m_frame_times; }

    // The real VGA answers the DAC state port; the stand-in reads FFh.
    bool HasVga() { return m_machine->Ports().Read(0x3c7) != 0xff; }
    // The start address the CRTC holds, in bytes.
    uint16_t DisplayStart() {
        pc::PortBus& ports = m_machine->Ports();
        ports.Write(0x3d4, 0x0c);
        const uint8_t high = ports.Read(0x3d5);
        ports.Write(0x3d4, 0x0d);
        return static_cast<uint16_t>(high << 8 | ports.Read(0x3d5));
    }
    // Plane byte of video memory, through Read Map Select, taking no machine time.
    std::array<std::vector<uint8_t>, 4> Planes() {
        std::array<std::vector<uint8_t>, 4> planes;
        pc::PortBus& ports = m_machine->Ports();
        for (int p = 0; p < 4; ++p) {
            ports.Write(0x3ce, 4);
            ports.Write(0x3cf, static_cast<uint8_t>(p));
            planes[static_cast<size_t>(p)].resize(65536);
            for (uint32_t o = 0; o < 65536; ++o)
                planes[static_cast<size_t>(p)][o] = m_machine->Memory().Read8(0xa0000 + o);
        }
        return planes;
    }

    void OnFrame(const pc::Frame& frame) override {
        m_frame_times.push_back(frame.time_ns);
        if (m_action) m_action(*this, frame);
    }
    void OnText(std::string_view utf8) override { m_text.append(utf8); }
    void OnAudio(const int16_t* samples, size_t count) override {
        m_audio.insert(m_audio.end(), samples, samples + count);
    }

private:
    std::unique_ptr<pc::Machine> m_machine;
    FrameAction m_action;
    std::string m_text;
    std::vector<int16_t> m_audio;
    std::vector<pc::TimeNs> m_frame_times;
};

// What logical row `row` of the scroller holds at column x, as a colour index: nothing above row
// 479, then glyph row (row - 479) mod 14 of line (row - 479) div 14 + 1, glyph bits 6 to 0 in
// the cell's pixels 0 to 6 in colours 30 down to 24, the eighth pixel blank.
inline uint8_t TextPixel(const std::vector<uint8_t>& font, int row, int x) {
    if (row < 479) return 0;
    const int line = (row - 479) / 14;
    if (line >= programs::tapestry::kScrollLines) return 0;
    const int pixel = x % 8;
    if (pixel == 7) return 0;
    const uint8_t code =
        programs::tapestry::ScrollText[static_cast<size_t>(line)][static_cast<size_t>(1 + x / 8)];
    const int bit = 6 - pixel;
    const uint8_t glyph = font[static_cast<size_t>(14 * code + (row - 479) % 14)];
    return (glyph >> bit) & 1 ? static_cast<uint8_t>(24 + bit) : 0;
}

}  // namespace tapestry_test
