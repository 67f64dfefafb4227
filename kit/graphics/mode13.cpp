// The BIOS 320 x 200 256-colour mode, and the height of its pixel rows in scan lines.
#include "kit/graphics/mode13.h"

#include "kit/graphics/vga_ports.h"
#include "platform/platform.h"

namespace kit::graphics {

namespace {
constexpr uint8_t kMode13 = 0x13;
}  // namespace

bool SetMode13() {
    platform::BiosSetVideoMode(kMode13);
    return platform::BiosGetVideoMode() == kMode13;
}

void SetMaxScanLine(uint8_t v) {
    // The register is written whole: bits 5 to 7 (line compare bit 9 among them) become 0.
    platform::Out8(kCrtcIndex, kCrtcMaxScanLine);
    platform::Out8(kCrtcData, v);
}

}  // namespace kit::graphics
