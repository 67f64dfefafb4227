// A video's pictures on their way to the encoder, in two steps that each keep their own state
// and run on one thread at a time: a frame sharp-scaled into the video's canvas as the window
// draws it (the window's SharpScaler, FitPicture: the display's 4:3 at the video's one size,
// black around it when the size is not 4:3), then the canvas converted into the encoder's pixel
// format (libswscale, itself on several threads).
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <vector>

#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"

struct AVFrame;
struct SwsContext;

namespace host {

class VideoFailure;

// A frame sharp-scaled into the video's picture, 0x00RRGGBB, and what it was drawn for (so that
// the black around the picture is drawn only when the shape changes).
struct Canvas {
    std::vector<uint32_t> pixels;
    PixelRect rect;
    int frame_w = 0;
    int frame_h = 0;
};

// A frame as the machine handed it: width x height pixels, 0x00RRGGBB (none when either is 0),
// shown in aspect_x : aspect_y.
struct FramePicture {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    int aspect_x = 4;
    int aspect_y = 3;
};

// Draws frames into canvases of the video's size.
class CanvasPainter {
public:
    CanvasPainter(int width, int height) : m_width(width), m_height(height) {}
    // A canvas of the video's size, black.
    Canvas NewCanvas() const;
    void Draw(const FramePicture& frame, Canvas& canvas);

private:
    const int m_width;
    const int m_height;
    SharpScaler m_scaler;
};

// Converts canvases into the encoder's pictures: a copy for the lossless file's 0x00RRGGBB, else
// libswscale into BT.709's limited range.
class PictureConverter {
public:
    explicit PictureConverter(VideoFailure& failure) : m_failure(failure) {}
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    bool Open(int width, int height, AVPixelFormat format);
    bool Convert(const Canvas& canvas, AVFrame* picture);

private:
    VideoFailure& m_failure;
    int m_width = 0;
    int m_height = 0;
    SwsContext* m_convert = nullptr;
    AVFrame* m_canvas_frame = nullptr;  // a canvas as libswscale's source
};

}  // namespace host
