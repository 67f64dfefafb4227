#include "host/video/video_pictures.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

#include "host/video/video_encoder.h"

namespace host {

namespace {

// libswscale's threads for the colour conversion.
constexpr int kConvertThreads = 8;  // at most; no more than the processor has

}  // namespace

Canvas CanvasPainter::NewCanvas() const {
    Canvas canvas;
    canvas.pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
    return canvas;
}

void CanvasPainter::Draw(const FramePicture& frame, Canvas& canvas) {
    const PixelRect rect = FitPicture(m_width, m_height, frame.aspect_x, frame.aspect_y);
    if (rect.w <= 0 || rect.h <= 0 || frame.width <= 0 || frame.height <= 0) {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        canvas.rect = PixelRect{};
        return;
    }
    if (!(rect == canvas.rect) || frame.width != canvas.frame_w || frame.height != canvas.frame_h) {
        // A new mode or a new shape: the bars around the picture are black.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        canvas.rect = rect;
        canvas.frame_w = frame.width;
        canvas.frame_h = frame.height;
    }
    if (!m_scaler.PreparedFor(frame.width, frame.height, rect.w, rect.h)) {
        m_scaler.Prepare(frame.width, frame.height, rect.w, rect.h);
    }
    m_scaler.Scale(frame.pixels.data(),
                   canvas.pixels.data() + static_cast<size_t>(rect.y) * m_width + rect.x, m_width);
}

PictureConverter::~PictureConverter() {
    av_frame_free(&m_canvas_frame);
    sws_freeContext(m_convert);
}

bool PictureConverter::Open(int width, int height, AVPixelFormat format) {
    m_width = width;
    m_height = height;
    m_canvas_frame = av_frame_alloc();
    if (!m_canvas_frame) return m_failure.FailRecord("out of memory");
    if (format == AV_PIX_FMT_0RGB32) return true;
    m_canvas_frame->format = AV_PIX_FMT_0RGB32;
    m_canvas_frame->width = width;
    m_canvas_frame->height = height;
    m_canvas_frame->linesize[0] = width * 4;
    m_convert = sws_alloc_context();
    if (!m_convert) return m_failure.FailRecord("out of memory");
    av_opt_set_int(m_convert, "srcw", width, 0);
    av_opt_set_int(m_convert, "srch", height, 0);
    av_opt_set_int(m_convert, "src_format", AV_PIX_FMT_0RGB32, 0);
    av_opt_set_int(m_convert, "dstw", width, 0);
    av_opt_set_int(m_convert, "dsth", height, 0);
    av_opt_set_int(m_convert, "dst_format", format, 0);
    av_opt_set_int(m_convert, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, 0);
    const auto cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    av_opt_set_int(m_convert, "threads", std::min(kConvertThreads, cores), 0);
    if (sws_init_context(m_convert, nullptr, nullptr) < 0) {
        return m_failure.FailRecord("libswscale cannot convert the pictures");
    }
    // Full-range RGB into BT.709's limited range, as the stream says.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_convert, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
}

bool PictureConverter::Convert(const Canvas& canvas, AVFrame* picture) {
    // The encoder may still hold the picture from its last round: it keeps its copy then.
    if (av_frame_make_writable(picture) < 0) return m_failure.FailRecord("out of memory");
    if (!m_convert) {
        const auto row_bytes = static_cast<size_t>(m_width) * 4;
        for (int y = 0; y < m_height; ++y) {
            std::memcpy(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0],
                        canvas.pixels.data() + static_cast<size_t>(y) * m_width, row_bytes);
        }
        return true;
    }
    m_canvas_frame->data[0] =
        reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(canvas.pixels.data()));
    if (const int r = sws_scale_frame(m_convert, picture, m_canvas_frame); r < 0) {
        return m_failure.FailRecord("libswscale failed (" + AvError(r) + ")");
    }
    return true;
}

}  // namespace host
