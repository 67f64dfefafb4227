/*
 * Points the timer vector at a millisecond counter, then polls DOS for keys until Escape or the
 * time limit. That count also supplies the figure printed. The old vector is saved first and
 * restored before exit.
 */
#include "tests/host/probe/probe.h"

#include <string>

#include "platform/platform.h"

namespace probe {

namespace {

using namespace platform;

constexpr uint16_t kDivisor = 1193;  // 1193180 / 1193: a thousand interrupts a second
constexpr int32_t kGiveUpMs = 60'000;

int32_t g_ms = 0;
FarPtr g_old_timer;

void TimerHandler() {
    ++g_ms;
    // End of interrupt: without it the PIC holds back further timer ticks.
    Out8(0x20, 0x20);
}

void SetTimer(uint16_t divisor) {
    Out8(0x43, 0x36);
    Out8(0x40, static_cast<uint8_t>(divisor));
    Out8(0x40, static_cast<uint8_t>(divisor >> 8));
}

void SetTimerVector(FarPtr handler) {
    // An interrupt between the two writes would jump through a half-changed vector.
    DisableInterrupts();
    PokeW(0, 0x20, handler.offset);
    PokeW(0, 0x22, handler.segment);
    EnableInterrupts();
}

}  // namespace

void ProbeMain() {
    g_ms = 0;
    WriteLine("PROBE");
    std::string args = "args ";
    args += IntToText(ArgCount());
    for (int i = 1; i <= ArgCount(); ++i) {
        args += ' ';
        args += Arg(i);
    }
    WriteLine(args);

    DisableInterrupts();
    g_old_timer = FarPtr{PeekW(0, 0x20), PeekW(0, 0x22)};
    EnableInterrupts();
    SetTimerVector(RegisterInterruptHandler(&TimerHandler));
    SetTimer(kDivisor);

    int keys = 0;
    bool escape = false;
    while (!escape && g_ms < kGiveUpMs) {
        if (DosInputStatus() != 0xff) continue;
        const uint8_t ch = DosDirectInput();
        ++keys;
        if (ch == 0) {
            // Both bytes of an extended key count as one key.
            WriteLine("key 0 " + IntToText(DosDirectInput()));
        } else {
            WriteLine("key " + IntToText(ch));
        }
        escape = ch == 27;
    }

    // Divisor 0 means 65536, about 18.2 Hz.
    SetTimer(0);
    SetTimerVector(g_old_timer);
    WriteLine("ms " + IntToText(g_ms));
    WriteLine("caf\x82");
    Exit(escape ? keys : 99);
}

}  // namespace probe
