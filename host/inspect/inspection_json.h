// A FrameInspection as JSON, the layout of `--inspect WHEN:FILE.json` (docs/running.md, "The
// inspector"): plain JSON (RFC 8259), UTF-8, numbers in decimal, the planes of video memory in
// base64 (RFC 4648).
#pragma once

#include <string>

#include "host/inspect/frame_inspection.h"

namespace host {

std::string InspectionJson(const FrameInspection& frame);

}  // namespace host
