// SDL PROBE: a small program for the window tests, written against the platform interface as the
// real programs are. It prints "probe: start", sets mode 13h and draws a fixed picture, plays a
// stepping tone on the speaker, prints "probe: ready" at its second frame, and then, once per
// frame, one line "scan XX T" for every byte the keyboard delivered at port 60h (XX in hex, T the
// millisecond of the probe's own 1000 Hz timer when the byte arrived). It ends when Escape is
// released: speaker off, vectors back, text mode, "probe: end", exit code 0. With the argument
// "moving" it also moves a block across the picture, one step a frame, coloured by its timer's
// count at that frame, so that every frame differs and shows where the machine's time stood.
// The keys stay in the BIOS keyboard buffer (the probe reads port 60h only), and the window's
// title says that a key waits.
// At "probe: ready" and before "probe: end" it says on the process's standard output (beside the
// machine, so that the emulated screen stays the same in a window and headless) which of SDL2 and
// FFmpeg's libraries the process has mapped ("probe: libraries: SDL2 yes, FFmpeg no"), read from
// /proc/self/maps: the tests' view of which modules the window host has opened by then.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/main/main_entry.h"
#include "platform/platform.h"

namespace probe {

namespace {

constexpr uint16_t kPitCommand = 0x43;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kSystemControl = 0x61;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kInputStatus1 = 0x3da;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint32_t kPitHz = 1193180;
constexpr uint16_t kMillisecondDivisor = 1193;  // 1000.15 Hz
constexpr uint8_t kEscapeBreak = 0x81;

struct Arrival {
    uint8_t code;
    uint32_t ms;
};

Arrival g_arrivals[256];
uint8_t g_head = 0;  // written by the keyboard hook
uint8_t g_tail = 0;  // read by the main loop
uint32_t g_ms = 0;
platform::FarPtr g_old_keyboard;
platform::FarPtr g_old_timer;

void KeyboardHook() {
    g_arrivals[g_head] = Arrival{platform::In8(kKeyboardData), g_ms};
    ++g_head;
    platform::CallInterruptHandler(g_old_keyboard);
}

void TimerHook() {
    ++g_ms;
    platform::Out8(kPicCommand, 0x20);
}

std::string Hex2(uint8_t value) {
    const char* digits = "0123456789abcdef";
    return std::string{digits[value >> 4], digits[value & 15]};
}

// The probe's picture: a white border around a field whose colour changes at every pixel in both
// directions, so a window that drops, doubles or shifts a row or a column shows it.
uint8_t PictureColour(int x, int y) {
    if (x == 0 || y == 0 || x == 319 || y == 199) return 15;
    return static_cast<uint8_t>(x * 7 + y * 3);
}

void DrawPicture() {
    platform::BiosSetVideoMode(0x13);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            platform::PokeB(0xa000, static_cast<uint16_t>(y * 320 + x), PictureColour(x, y));
        }
    }
}

// The moving block: 16 x 16 pixels at row 160, 5 pixels further right each frame, in the colour
// of the timer's millisecond count; the picture is put back where it was.
constexpr int kBlockSize = 16;
constexpr int kBlockTop = 160;

void DrawBlock(int left, bool show) {
    for (int y = kBlockTop; y < kBlockTop + kBlockSize; ++y) {
        for (int x = left; x < left + kBlockSize; ++x) {
            const uint8_t colour = show ? static_cast<uint8_t>(g_ms) : PictureColour(x, y);
            platform::PokeB(0xa000, static_cast<uint16_t>(y * 320 + x), colour);
        }
    }
}

int BlockLeft(uint32_t frame) { return 1 + static_cast<int>(frame * 5 % (318 - kBlockSize)); }

void SetTone(uint32_t hz) {
    const auto divisor = static_cast<uint16_t>(kPitHz / hz);
    platform::Out8(kPitCommand, 0xb6);  // channel 2, low then high byte, mode 3
    platform::Out8(kPitChannel2, static_cast<uint8_t>(divisor));
    platform::Out8(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
}

void InstallHooks() {
    platform::DisableInterrupts();
    g_old_keyboard = platform::DosGetVector(9);
    g_old_timer = platform::DosGetVector(8);
    platform::DosSetVector(9, platform::RegisterInterruptHandler(KeyboardHook));
    platform::DosSetVector(8, platform::RegisterInterruptHandler(TimerHook));
    platform::Out8(kPitCommand, 0x34);  // channel 0, low then high byte, mode 2
    platform::Out8(kPitChannel0, static_cast<uint8_t>(kMillisecondDivisor));
    platform::Out8(kPitChannel0, static_cast<uint8_t>(kMillisecondDivisor >> 8));
    platform::EnableInterrupts();
}

void RemoveHooks() {
    platform::DisableInterrupts();
    platform::Out8(kPitCommand, 0x36);  // channel 0 back to the BIOS rate
    platform::Out8(kPitChannel0, 0);
    platform::Out8(kPitChannel0, 0);
    platform::DosSetVector(8, g_old_timer);
    platform::DosSetVector(9, g_old_keyboard);
    platform::EnableInterrupts();
}

void WaitRetrace() {
    platform::WaitIn8(kInputStatus1, kVerticalRetrace, platform::WaitUntil::kEqual, 0);
    platform::WaitIn8(kInputStatus1, kVerticalRetrace, platform::WaitUntil::kDiffer, 0);
}

// Prints what the keyboard delivered since the last frame; true once Escape was released.
bool ReportKeys() {
    bool escape_released = false;
    while (g_tail != g_head) {
        const Arrival arrival = g_arrivals[g_tail];
        ++g_tail;
        platform::WriteLine("scan " + Hex2(arrival.code) + " " +
                            platform::IntToText(static_cast<int32_t>(arrival.ms)));
        if (arrival.code == kEscapeBreak) escape_released = true;
    }
    return escape_released;
}

// Says which of SDL2 and FFmpeg's libraries this process has mapped so far.
void SayMappedLibraries() {
    std::ifstream file("/proc/self/maps");
    std::ostringstream text;
    text << file.rdbuf();
    const std::string maps = text.str();
    const auto mapped = [&maps](const char* name) {
        return maps.find(name) != std::string::npos ? "yes" : "no";
    };
    std::printf("probe: libraries: SDL2 %s, FFmpeg %s\n", mapped("/libSDL2"),
                mapped("/libavcodec"));
    std::fflush(stdout);
}

void Main() {
    const bool moving = platform::ArgCount() >= 1 && platform::Arg(1) == "moving";
    g_head = g_tail = 0;
    g_ms = 0;
    platform::WriteLine("probe: start");
    InstallHooks();
    DrawPicture();
    SetTone(440);
    platform::Out8(kSystemControl, static_cast<uint8_t>(platform::In8(kSystemControl) | 0x03));
    for (uint32_t frame = 1;; ++frame) {
        WaitRetrace();
        if (frame == 2) {
            SayMappedLibraries();
            platform::WriteLine("probe: ready");
        }
        if (frame % 4 == 0) SetTone(300 + (frame / 4 % 8) * 60);
        if (moving) {
            if (frame > 1) DrawBlock(BlockLeft(frame - 1), false);
            DrawBlock(BlockLeft(frame), true);
        }
        if (ReportKeys()) break;
    }
    platform::Out8(kSystemControl, static_cast<uint8_t>(platform::In8(kSystemControl) & 0xfc));
    RemoveHooks();
    platform::BiosSetVideoMode(0x03);
    SayMappedLibraries();
    platform::WriteLine("probe: end");
}

}  // namespace

}  // namespace probe

int main(int argc, char** argv) {
    // The probe leaves every key in the BIOS buffer: the title says that one waits.
    static host::ProgramInfo info{"probe", "SDL PROBE", &probe::Main};
    info.waiting_key_note = "a key waits";
    return host::RunMain(argc, argv, info);
}
