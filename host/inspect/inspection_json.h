// A FrameInspection as JSON, the layout of `--inspect WHEN:FILE.json` (docs/running.md, "The
// inspector"): plain JSON (RFC 8259), UTF-8, numbers in decimal, the planes of video memory in
// base64 (RFC 4648), or left out for a reader that takes them as bytes beside the text (the web
// page's worker hands the page FrameInspection::video_memory as it is).
#pragma once

#include <string>

#include "host/inspect/frame_inspection.h"

namespace host {

enum class JsonPlanes { kBase64, kLeftOut };

std::string InspectionJson(const FrameInspection& frame, JsonPlanes planes = JsonPlanes::kBase64);

}  // namespace host
