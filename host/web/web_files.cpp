// The file formats of the outputs in the page: a page writes no files. The web host refuses the
// options that ask for them (--screenshot, --wav), so a run never comes here; the page saves its
// own PNG of the canvas instead. These stand in for host/common's image_io.cpp and
// sound_file.cpp, which need libpng and libsndfile.
#include "host/common/image_io.h"
#include "host/common/sound_file.h"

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

bool ReadWav(const std::string& /*path*/, std::vector<int16_t>& /*samples*/, int& /*rate_hz*/,
             std::string& error) {
    error = kNoFiles;
    return false;
}

std::optional<SoundFormat> SoundFormatForName(const std::string& /*path*/) { return std::nullopt; }

std::unique_ptr<ByteSink> OpenFileSink(const std::string& /*path*/, std::string& error) {
    error = kNoFiles;
    return nullptr;
}

SoundFileWriter::~SoundFileWriter() = default;

bool SoundFileWriter::Open(std::unique_ptr<ByteSink> /*sink*/, SoundFormat /*format*/,
                           int /*rate_hz*/, const std::string& /*name*/, std::string& error) {
    error = kNoFiles;
    return false;
}

bool SoundFileWriter::Write(const int16_t* /*samples*/, size_t /*count*/) { return false; }

bool SoundFileWriter::Close(std::string& error) {
    error = kNoFiles;
    return false;
}

}  // namespace host
