// The one harness of the program tests: runs a program in-process on a headless machine and
// lets a test act at every frame. It presses and taps keys, stops the run, and reads what the
// machine holds without spending machine time: the console text, the text screen, the display
// start, the planes of video memory, the DAC and the mixed sound.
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
#include <utility>
#include <vector>

#include "host/common/program_info.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/firmware/vga_bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "tests/support/keys.h"

namespace program_test {

// The keys the tests press, by their names in a --keys script.
using namespace test_support::keys;

// A file of the build's bin directory (the programs' data files), whole.
inline std::vector<uint8_t> ReadBinFile(const char* name) {
    std::ifstream in(std::filesystem::path(KIT_BIN_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings of a repeatable run of a program: a fixed clock, the build's data files, a Sound
// Blaster unless asked otherwise, and the program's own heap.
inline pc::MachineConfig ProgramConfig(const host::ProgramInfo& program,
                                       bool sound_blaster = true) {
    pc::MachineConfig config;
    config.sound_blaster = sound_blaster;
    config.clock_seconds = 12 * 3600 + 34 * 60 + 56;
    config.program_name = program.name;
    config.heap_bytes = program.heap_bytes;
    config.data_dir = KIT_BIN_DIR;
    return config;
}

class ProgramRun : public pc::HostHooks {
public:
    using FrameAction = std::function<void(ProgramRun&, const pc::Frame&)>;

    // Whether the mixer renders the sound for Audio(); a long run without it is faster.
    enum class Sound { kMixed, kNotMixed };

    ProgramRun(const host::ProgramInfo& program, pc::MachineConfig config,
               Sound sound = Sound::kMixed)
        : m_main(program.main),
          m_wants_audio(sound == Sound::kMixed),
          m_machine(std::make_unique<pc::Machine>(std::move(config), this)) {}
    explicit ProgramRun(const host::ProgramInfo& program)
        : ProgramRun(program, ProgramConfig(program)) {}

    pc::Machine& Machine() { return *m_machine; }
    // Runs the program to its end; action runs at the end of every frame. Returns the status.
    int Run(FrameAction action = {}) {
        m_action = std::move(action);
        return m_machine->Run(m_main);
    }
    // Ends the run from a frame action (the machine powers off; Run returns 0).
    [[noreturn]] void Stop() {
        m_stopped = true;
        throw pc::PowerOff{};
    }
    // Whether the test stopped the run (rather than the program ending by itself).
    bool Stopped() const { return m_stopped; }

    // Whether the VGA draws every frame's picture (off makes long runs faster; the frames then
    // carry the last picture drawn).
    void SetWantsPictures(bool wants) { m_wants_pictures = wants; }

    void Press(pc::KeyCode key) { m_machine->Keyboard().Press(key); }
    void Release(pc::KeyCode key) { m_machine->Keyboard().Release(key); }
    // A key pressed now and released hold_ns later, with a modifier held around it when given.
    void Tap(pc::KeyCode key, pc::KeyCode modifier = {}, pc::TimeNs hold_ns = 40 * pc::kNsPerMs) {
        pc::Keyboard& keyboard = m_machine->Keyboard();
        if (modifier.make) keyboard.Press(modifier);
        keyboard.Press(key);
        m_machine->Events().Schedule(m_machine->Now() + hold_ns, [&keyboard, key, modifier] {
            keyboard.Release(key);
            if (modifier.make) keyboard.Release(modifier);
        });
    }

    const std::string& Text() const { return m_text; }
    const std::vector<int16_t>& Audio() const { return m_audio; }
    const std::vector<pc::TimeNs>& FrameTimes() const { return m_frame_times; }
    uint64_t Frames() const { return m_frame_times.size(); }

    // The video mode as the BIOS reports it.
    uint8_t VideoMode() { return m_machine->VgaBios().CurrentMode(); }
    // The real VGA answers the DAC state port; a machine without one reads FFh.
    bool HasVga() { return m_machine->Ports().Read(0x3c7) != 0xff; }
    // The start address the CRTC holds, in bytes.
    uint16_t DisplayStart() {
        return static_cast<uint16_t>(CrtcRegister(0x0c) << 8 | CrtcRegister(0x0d));
    }
    uint8_t CrtcRegister(uint8_t index) {
        pc::PortBus& ports = m_machine->Ports();
        const uint8_t saved = ports.Read(0x3d4);
        ports.Write(0x3d4, index);
        const uint8_t value = ports.Read(0x3d5);
        ports.Write(0x3d4, saved);
        return value;
    }
    // The four planes of video memory.
    std::array<std::vector<uint8_t>, 4> Planes() {
        const pc::VgaMemory& memory = m_machine->Vga().VideoMemory();
        std::array<std::vector<uint8_t>, 4> planes;
        for (int p = 0; p < 4; ++p) {
            auto& plane = planes[static_cast<size_t>(p)];
            plane.resize(65536);
            for (uint32_t o = 0; o < 65536; ++o) plane[o] = memory.Plane(p, o);
        }
        return planes;
    }
    // DAC entry `index` as red, green, blue (6-bit values).
    std::array<uint8_t, 3> DacEntry(int index) { return m_machine->Vga().Dac().Entry(index); }
    // Row `row` of the 80 x 25 text screen, the characters as code page 437 bytes.
    std::string TextScreenRow(int row) {
        const pc::VgaMemory& memory = m_machine->Vga().VideoMemory();
        std::string line(80, ' ');
        for (int column = 0; column < 80; ++column) {
            line[static_cast<size_t>(column)] =
                static_cast<char>(memory.Plane(0, static_cast<uint32_t>((row * 80 + column) * 2)));
        }
        return line;
    }
    // The whole text screen, rows joined by '\n' with their trailing blanks cut.
    std::string TextScreen() {
        std::string screen;
        for (int row = 0; row < 25; ++row) {
            std::string line = TextScreenRow(row);
            line.erase(line.find_last_not_of(' ') + 1);
            screen += line;
            screen += '\n';
        }
        return screen;
    }

    void OnFrame(const pc::Frame& frame) override {
        m_frame_times.push_back(frame.time_ns);
        if (m_action) m_action(*this, frame);
    }
    void OnText(std::string_view utf8) override { m_text.append(utf8); }
    void OnAudio(const int16_t* samples, size_t count) override {
        m_audio.insert(m_audio.end(), samples, samples + count);
    }
    bool WantsAudio() override { return m_wants_audio; }
    bool WantsFramePicture(uint64_t, pc::TimeNs) override { return m_wants_pictures; }

private:
    void (*m_main)();
    bool m_wants_audio;  // asked while the machine powers on, so set before it
    bool m_wants_pictures = true;
    bool m_stopped = false;
    std::unique_ptr<pc::Machine> m_machine;
    FrameAction m_action;
    std::string m_text;
    std::vector<int16_t> m_audio;
    std::vector<pc::TimeNs> m_frame_times;
};

}  // namespace program_test
