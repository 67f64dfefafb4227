// The table of the video module (host/video/, FFmpeg's libraries): the writer of a video file
// behind plain C types, which the executables reach through host::OpenVideoWriter
// (video_writer.h). It promises what host::VideoSink and host::VideoOpener promise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/common/host_module.h"

extern "C" {

struct KitVideoWriter;

// The file to write, as host::VideoSettings says it (format: 0 MP4, 1 Matroska).
struct KitVideoSettings {
    const char* file;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t sound_rate_hz;
};

// A frame's picture: width x height pixels, 0x00RRGGBB, top row first (none when width or
// height is 0), and the shape it is shown in (aspect_x : aspect_y).
struct KitVideoPicture {
    const uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t aspect_x;
    int32_t aspect_y;
};

struct KitVideoModule {
    KitModuleHeader header;  // abi_version: host::kVideoModuleAbi
    // Begins the file: the encoders ready and the container's header written. The writer it
    // returns holds a message (error) when the file could not be begun; a file it began is
    // removed then, and one it did not reach is left as it was. Null only when out of memory.
    KitVideoWriter* (*open)(const KitVideoSettings* settings);
    // VideoSink's AddFrame, AddSound and Close: 1 while all went well, 0 once the file failed.
    int (*add_picture)(KitVideoWriter* writer, const KitVideoPicture* picture, int64_t time_ns);
    int (*add_sound)(KitVideoWriter* writer, const int16_t* samples, size_t count);
    int (*close)(KitVideoWriter* writer, int64_t end_ns);
    // The writer's message ("cannot write FILE: reason"; "" while all went well), NUL-ended and
    // cut to size bytes; returns the message's whole length.
    size_t (*error)(const KitVideoWriter* writer, char* text, size_t size);
    // Ends the writer; a file that was not closed is left unfinished.
    void (*destroy)(KitVideoWriter* writer);
};

}  // extern "C"

namespace host {

// The video module's table, version 1 ('V' 1).
constexpr uint32_t kVideoModuleAbi = 0x56000001;
constexpr const char* kVideoModuleEntry = "zephyria_video_module";

}  // namespace host
