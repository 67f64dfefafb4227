// The video writer of a build without FFmpeg's libraries: it records nothing and says why.
#include "host/common/video_writer.h"

namespace host {

bool VideoWriterAvailable() { return false; }

std::string VideoUnavailableReason() {
    return "video capture is not available in this build (it was built without FFmpeg's "
           "libraries libavcodec, libavformat, libswscale and libswresample; scripts/setup.sh "
           "installs them)";
}

std::unique_ptr<VideoSink> OpenVideoWriter(const VideoSettings& settings, std::string& error) {
    error = "cannot record " + settings.file + ": " + VideoUnavailableReason();
    return nullptr;
}

}  // namespace host
