// Reads back the video files the hosts write, with libavformat and libavcodec: the pictures'
// time stamps and durations as the container holds them, chosen pictures decoded and converted
// to 0x00RRGGBB, and the whole sound decoded to 16-bit samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video_test {

struct VideoFile {
    std::string container;      // "mp4" or "matroska" (libavformat's names)
    std::string picture_codec;  // "h264", "ffv1", ...
    std::string picture_format;
    std::string sound_codec;  // "aac", "flac"
    int width = 0;
    int height = 0;
    int64_t tick_ns = 0;  // the pictures' time base, in nanoseconds
    // Every picture's time stamp in the stream's ticks, in presentation order.
    std::vector<int64_t> pts;
    int64_t duration_us = 0;     // the file's, as the container gives it
    std::vector<int16_t> sound;  // mono
    int sound_rate_hz = 0;
    int sound_channels = 0;
};

// Which decoded pictures the reader hands over (by presentation time stamp, in ticks), and
// where: the picture as width x height 0x00RRGGBB, converted as the stream's colours say.
struct PictureTap {
    std::function<bool(int64_t pts)> wants;
    std::function<void(int64_t pts, const std::vector<uint32_t>& rgb)> take;
};

// False with a message when the file cannot be read or decoded whole.
bool ReadVideo(const std::string& path, VideoFile& file, const PictureTap& tap, std::string& error);

}  // namespace video_test
