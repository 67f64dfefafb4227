// A video's writer as the hosts use it: frames and sound in from the machine's thread, the file
// written by three threads of its own, each on one stage, so that a recording costs the machine
// little more than a copy of each frame and the stages overlap:
//
//   the machine's thread   copies each frame and its sound               -> frames
//   the painting thread    sharp-scales each frame into a canvas         -> canvases
//   the converting thread  converts the canvas to the encoder's colours  -> pictures
//   the encoding thread    encodes and writes pictures and sound in order (VideoEncoder)
//
// Each link is a bounded Channel of typed messages, so at most a few frames wait between the
// stages and the machine waits when it runs ahead: memory stays flat. The canvases and the
// encoder's pictures go round in pools whose size is chosen by the pictures' size, so that they
// are bounded in bytes (video_memory.h). The first failure of any stage is kept; the stages then
// pass what comes on without working on it, and the machine's side takes nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/common/video_memory.h"
#include "host/common/video_module.h"
#include "host/common/video_sink.h"
#include "host/video/channel.h"
#include "host/video/video_encoder.h"
#include "host/video/video_pictures.h"

namespace host {

class VideoPipeline {
public:
    explicit VideoPipeline(const VideoSettings& settings);
    ~VideoPipeline();  // a writer dropped before its Close leaves its file unfinished
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // The encoders ready, the file's header written, the threads started.
    bool Open();
    // Whether Open reached the file (created or emptied it), so that a failed start removes it.
    bool BeganFile() const { return m_encoder.BeganFile(); }
    // VideoSink's AddFrame, AddSound, Close and Error, times in nanoseconds from the start.
    bool AddFrame(const KitVideoPicture& picture, int64_t time_ns);
    bool AddSound(const int16_t* samples, size_t count);
    bool Close(int64_t end_ns);
    std::string Error() const { return m_failure.Message(); }
    // A failure from outside the writer's own steps (memory that could not be had).
    void FailWith(const std::string& reason) { m_failure.FailRecord(reason); }

private:
    // A picture's times, in the encoder's ticks: shown from pts for duration.
    struct Times {
        int64_t pts = 0;
        int64_t duration = 0;
    };
    struct FrameMessage {
        FramePicture frame;
        Times times;
    };
    struct CanvasMessage {
        Canvas* canvas;
        Times times;
    };
    struct PictureMessage {
        AVFrame* picture;
        Times times;
    };
    struct SoundMessage {
        std::vector<int16_t> samples;
    };
    using FrameOrSound = std::variant<FrameMessage, SoundMessage>;
    using CanvasOrSound = std::variant<CanvasMessage, SoundMessage>;
    using PictureOrSound = std::variant<PictureMessage, SoundMessage>;

    void Send(FrameOrSound message);
    void StopThreads(bool finish);
    // The threads' loops.
    void PaintFrames();
    void ConvertCanvases();
    void EncodePictures();

    const VideoSettings m_settings;
    const VideoDepth m_depth;
    VideoFailure m_failure;
    VideoEncoder m_encoder;
    CanvasPainter m_painter;
    PictureConverter m_converter;

    Channel<FrameOrSound> m_frames;
    Channel<CanvasOrSound> m_canvases;
    Channel<PictureOrSound> m_pictures;
    // The pools of the canvases and of the pictures in the encoder's format going round.
    std::vector<Canvas> m_canvas_buffers;
    std::vector<AVFrame*> m_picture_buffers;
    Channel<Canvas*> m_free_canvases;
    Channel<AVFrame*> m_free_pictures;
    // Frames' buffers, handed back by the painting thread to be filled again.
    std::mutex m_spare_mutex;
    std::vector<std::vector<uint32_t>> m_spare;
    std::thread m_painting_thread;
    std::thread m_converting_thread;
    std::thread m_encoding_thread;

    // The machine's side: a frame waits here until the next one (or the end) gives its
    // duration.
    bool m_pending = false;
    FrameMessage m_pending_frame;
    int64_t m_last_duration = 0;
    bool m_closed = false;
};

}  // namespace host
