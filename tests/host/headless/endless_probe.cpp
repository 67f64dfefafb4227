#include "tests/host/headless/endless_probe.h"

#include "platform/platform.h"

namespace endless {

void EndlessMain() {
    using namespace platform;
    // Timer channel 2 in mode 3 at about 440 Hz, gated to the speaker: the sound file has a tone.
    Out8(0x43, 0xb6);
    Out8(0x42, 0xa9);
    Out8(0x42, 0x0a);
    Out8(0x61, static_cast<uint8_t>(In8(0x61) | 3));
    WriteLine("READY");
    while (DosWaitInputStatus() != 0xff) {
    }
    Exit(DosDirectInput());
}

}  // namespace endless
