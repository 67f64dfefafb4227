// The BIOS 320 x 200 256-colour mode and the scan-line height of its pixel rows.
#pragma once

#include <cstdint>

namespace kit::graphics {

bool SetMode13();
void SetMaxScanLine(uint8_t v);

}  // namespace kit::graphics
