// The video files of the hosts that record (headless and window). The writer itself, with
// FFmpeg's libraries, is the video module (host/video/, zephyria-video.so in the module
// directory, host_module.h): these functions open it when a video is first asked for, so that a
// run that records nothing never loads FFmpeg. Without the module (a build without FFmpeg's
// libraries, an installation without it, a module that cannot be opened or one of another build)
// video capture is not available, and they say why.
#pragma once

#include <memory>
#include <string>

#include "host/common/video_sink.h"

namespace host {

// Whether videos can be recorded: the module opens (the first call opens it).
bool VideoWriterAvailable();
// Why they cannot ("" when they can): one line for a message, "video capture is not available
// (...)".
std::string VideoUnavailableReason();
// Starts writing a video file (a VideoOpener): null with a message when the file cannot be
// written, an encoder is missing or video capture is not available.
std::unique_ptr<VideoSink> OpenVideoWriter(const VideoSettings& settings, std::string& error);

}  // namespace host
