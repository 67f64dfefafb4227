// The file formats of the outputs in the page: a page writes no files. The web host refuses the
// options that ask for them (--screenshot, --wav), so a run never comes here; the page saves its
// own PNG of the canvas instead.
#include "host/common/image_io.h"

namespace host {

namespace {
constexpr const char* kNoFiles = "the page writes and reads no files";
}

bool WritePng(const std::string& /*path*/, const pc::Frame& /*frame*/, std::string& error) {
    error = kNoFiles;
    return false;
}

bool ReadPng(const std::string& /*path*/, pc::Frame& /*frame*/, std::string& error) {
    error = kNoFiles;
    return false;
}

bool WriteWav(const std::string& /*path*/, const std::vector<int16_t>& /*samples*/, int /*rate_hz*/,
              std::string& error) {
    error = kNoFiles;
    return false;
}

bool ReadWav(const std::string& /*path*/, std::vector<int16_t>& /*samples*/, int& /*rate_hz*/,
             std::string& error) {
    error = kNoFiles;
    return false;
}

}  // namespace host
