#include "host/video/video_pipeline.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <sched.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace host {

namespace {

// Frames and pieces of sound that wait for the next thread; the machine waits when this many
// do, so that memory stays flat however far the machine runs ahead of the encoder.
constexpr size_t kMaxQueuedMessages = 16;

// The cores this process may run on, as x264 counts them when it chooses its threads.
unsigned ProcessorCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

VideoPipeline::VideoPipeline(const VideoSettings& settings)
    : m_settings(settings),
      m_depth(VideoDepthFor(settings.width, settings.height, settings.format == VideoFormat::kMkv,
                            ProcessorCores())),
      m_failure(settings.file),
      m_encoder(m_failure),
      m_painter(settings.width, settings.height),
      m_converter(m_failure),
      m_frames(kMaxQueuedMessages),
      m_canvases(kMaxQueuedMessages),
      m_pictures(kMaxQueuedMessages),
      m_free_canvases(static_cast<size_t>(m_depth.picture_buffers)),
      m_free_pictures(static_cast<size_t>(m_depth.picture_buffers)) {}

VideoPipeline::~VideoPipeline() {
    StopThreads(false);
    for (AVFrame*& picture : m_picture_buffers) av_frame_free(&picture);
}

bool VideoPipeline::Open() {
    if (!m_encoder.Open(m_settings, m_depth)) return false;
    const auto buffers = static_cast<size_t>(m_depth.picture_buffers);
    for (size_t i = 0; i < buffers; ++i) {
        AVFrame* picture = m_encoder.NewPicture();
        if (!picture) return m_failure.FailRecord("out of memory");
        m_picture_buffers.push_back(picture);
        m_free_pictures.Push(picture);
    }
    m_canvas_buffers.reserve(buffers);
    for (size_t i = 0; i < buffers; ++i) {
        m_canvas_buffers.push_back(m_painter.NewCanvas());
        m_free_canvases.Push(&m_canvas_buffers.back());
    }
    if (!m_converter.Open(m_settings.width, m_settings.height, m_encoder.PixelFormat()) ||
        !m_encoder.BeginFile()) {
        return false;
    }
    m_painting_thread = std::thread([this] { PaintFrames(); });
    m_converting_thread = std::thread([this] { ConvertCanvases(); });
    m_encoding_thread = std::thread([this] { EncodePictures(); });
    return true;
}

// ---- the machine's thread ----------------------------------------------------------------------

void VideoPipeline::Send(FrameOrSound message) {
    // A failed writer takes nothing more; the threads run on to the end without work.
    if (!m_failure.Failed()) m_frames.Push(std::move(message));
}

bool VideoPipeline::AddFrame(const KitVideoPicture& picture, int64_t time_ns) {
    if (m_closed || m_failure.Failed()) return false;
    int64_t pts = VideoTicks(time_ns);
    if (m_pending) {
        // Two frames are never given one time (the container needs them apart).
        pts = std::max(pts, m_pending_frame.times.pts + 1);
        m_pending_frame.times.duration = pts - m_pending_frame.times.pts;
        m_last_duration = m_pending_frame.times.duration;
        m_pending = false;
        Send(std::move(m_pending_frame));
    }
    FrameMessage message;
    {
        std::lock_guard lock(m_spare_mutex);
        if (!m_spare.empty()) {
            message.frame.pixels = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    const size_t count =
        picture.width > 0 && picture.height > 0 && picture.pixels
            ? static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)
            : 0;
    FramePicture& frame = message.frame;
    frame.pixels.assign(picture.pixels, picture.pixels + count);
    frame.width = count > 0 ? picture.width : 0;
    frame.height = count > 0 ? picture.height : 0;
    frame.aspect_x = picture.aspect_x;
    frame.aspect_y = picture.aspect_y;
    message.times.pts = pts;
    m_pending_frame = std::move(message);
    m_pending = true;
    return !m_failure.Failed();
}

bool VideoPipeline::AddSound(const int16_t* samples, size_t count) {
    if (m_closed || m_failure.Failed()) return false;
    Send(SoundMessage{std::vector<int16_t>(samples, samples + count)});
    return !m_failure.Failed();
}

bool VideoPipeline::Close(int64_t end_ns) {
    if (m_closed) return !m_failure.Failed();
    m_closed = true;
    if (m_pending && !m_failure.Failed()) {
        // The last frame shows until the end; one that ended at the end (the run stopped at its
        // retrace) shows as long as the frame before it.
        int64_t duration = VideoTicks(end_ns) - m_pending_frame.times.pts;
        if (duration <= 0) duration = m_last_duration > 0 ? m_last_duration : 1;
        m_pending_frame.times.duration = duration;
        m_pending = false;
        Send(std::move(m_pending_frame));
    }
    StopThreads(true);
    return !m_failure.Failed();
}

void VideoPipeline::StopThreads(bool finish) {
    if (finish) {
        // The end of the frames: each stage passes on what is left, then closes its own link.
        m_frames.Close();
    } else {
        m_frames.Abort();
        m_canvases.Abort();
        m_pictures.Abort();
        m_free_canvases.Abort();
        m_free_pictures.Abort();
    }
    // Only the threads that started (one that could not start failed the file).
    for (std::thread* thread : {&m_painting_thread, &m_converting_thread, &m_encoding_thread}) {
        if (thread->joinable()) thread->join();
    }
}

// ---- the writer's threads ----------------------------------------------------------------------

void VideoPipeline::PaintFrames() {
    while (std::optional<FrameOrSound> message = m_frames.Pop()) {
        if (auto* sound = std::get_if<SoundMessage>(&*message)) {
            if (!m_canvases.Push(std::move(*sound))) return;
            continue;
        }
        auto& frame = std::get<FrameMessage>(*message);
        const std::optional<Canvas*> canvas = m_free_canvases.Pop();
        if (!canvas) return;
        if (!m_failure.Failed()) m_painter.Draw(frame.frame, **canvas);
        {
            std::lock_guard lock(m_spare_mutex);
            m_spare.push_back(std::move(frame.frame.pixels));
        }
        if (!m_canvases.Push(CanvasMessage{*canvas, frame.times})) return;
    }
    m_canvases.Close();
}

void VideoPipeline::ConvertCanvases() {
    while (std::optional<CanvasOrSound> message = m_canvases.Pop()) {
        if (auto* sound = std::get_if<SoundMessage>(&*message)) {
            if (!m_pictures.Push(std::move(*sound))) return;
            continue;
        }
        const auto& canvas = std::get<CanvasMessage>(*message);
        const std::optional<AVFrame*> picture = m_free_pictures.Pop();
        if (!picture) return;
        if (!m_failure.Failed()) m_converter.Convert(*canvas.canvas, *picture);
        if (!m_free_canvases.Push(canvas.canvas)) return;
        if (!m_pictures.Push(PictureMessage{*picture, canvas.times})) return;
    }
    m_pictures.Close();
}

void VideoPipeline::EncodePictures() {
    while (std::optional<PictureOrSound> message = m_pictures.Pop()) {
        if (auto* sound = std::get_if<SoundMessage>(&*message)) {
            if (!m_failure.Failed()) {
                m_encoder.EncodeSound(sound->samples.data(), sound->samples.size());
            }
            continue;
        }
        const auto& picture = std::get<PictureMessage>(*message);
        if (!m_failure.Failed()) {
            m_encoder.EncodePicture(picture.picture, picture.times.pts, picture.times.duration);
        }
        if (!m_free_pictures.Push(picture.picture)) return;
    }
    // The end of the stream (not a writer dropped before its Close): the file is finished.
    if (!m_pictures.Aborted() && !m_failure.Failed()) m_encoder.Finish();
}

}  // namespace host
