// The video module (zephyria-video.so): the video files of the hosts that record (headless and
// window), written with FFmpeg's libraries, behind the plain table of host/common/video_module.h.
// Only this module links FFmpeg, and a run opens it only when it records (host::OpenVideoWriter),
// so that the executables start without loading FFmpeg's libraries. libavcodec encodes,
// libavformat writes the container, libswscale converts the pictures to the encoder's colours and
// libswresample the sound to its sample format. The pictures are the window's: each frame
// sharp-scaled into the display's 4:3 at the video's one size (SharpScaler, FitPicture), black
// around it when the size is not 4:3. The encoders are looked up when a file is begun: one that
// this FFmpeg lacks is named in the message.
//
//   .mp4   H.264 (libx264, yuv420p, BT.709 limited range, CRF 18, preset veryfast) and AAC at
//          128 kbit/s
//   .mkv   lossless: H.264 of the RGB planes at quantiser 0 (libx264rgb) and FLAC
//
// Frames keep their machine times: the pictures' time base is a microsecond (Matroska's
// timestamps are milliseconds, which libavformat's Matroska writer always uses), the frame rate
// is variable, so 70 Hz stays 70 Hz, 60 Hz 60 Hz, and a mode change keeps its timing. The sound
// starts at the start of the recording, as the pictures' times do. Four threads share the work
// (the machine's copies each frame; then scaling, colour conversion, encoding and writing), and
// at most a few frames wait between them, so that memory stays flat; how many is chosen by the
// pictures' size, so that the memory is bounded in bytes (video_memory.h).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/common/file_names.h"
#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"
#include "host/common/video_memory.h"
#include "host/common/video_module.h"
#include "host/common/video_sink.h"
#include "host/module_key.h"

namespace host {

namespace {

// The pictures' time base: a microsecond, finer than any container needs for frames 14 ms apart
// and coarse enough that an hour of them fits a container's 32-bit sample durations.
constexpr AVRational kPictureTimeBase{1, 1'000'000};
constexpr int64_t kNsPerTick = 1'000;
// The encoders' settings: a high quality H.264 that still encodes a 1440 x 1080 frame in a few
// milliseconds of the processor's threads, and AAC at a rate where the machine's square waves
// keep their edges. The lossless H.264 codes the RGB planes exactly (quantiser 0).
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kX264Crf = "18";
constexpr int64_t kAacBitRate = 128'000;
// A frame rate for the encoders' rate control only; the times come from the frames.
constexpr AVRational kNominalFrameRate{60, 1};
// Frames and pieces of sound that wait for the next thread; the machine waits when this many
// do, so that memory stays flat however far the machine runs ahead of the encoder.
constexpr size_t kMaxQueuedJobs = 16;
// Pictures at the video's size on their way from the picture thread to the encoder: at most
// this many, fewer for a picture so large that they would take more than their share of memory
// (VideoDepthFor).
constexpr size_t kPictureBuffers = 4;
// libswscale's threads for the colour conversion.
constexpr int kConvertThreads = 8;  // at most; no more than the processor has

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

int64_t Ticks(int64_t ns) { return (ns + kNsPerTick / 2) / kNsPerTick; }

// The cores this process may run on, as x264 counts them when it chooses its threads.
unsigned ProcessorCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// FFmpeg's own messages stay off standard error: every failure reaches the user as one message
// of ours naming the file.
void QuietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool Supports(const enum AVPixelFormat* formats, AVPixelFormat format) {
    if (!formats) return true;
    for (; *formats != AV_PIX_FMT_NONE; ++formats) {
        if (*formats == format) return true;
    }
    return false;
}

// The pictures' encoder of each kind of file and the pixels it takes: 4:2:0 YUV for H.264, the
// canvas's own 0x00RRGGBB for the lossless H.264 that codes the RGB planes.
struct PictureCodec {
    const char* name;
    const char* what;  // for messages
    AVPixelFormat format;
};
constexpr PictureCodec kMp4Pictures{"libx264", "H.264", AV_PIX_FMT_YUV420P};
constexpr PictureCodec kMkvPictures{"libx264rgb", "lossless H.264 (RGB)", AV_PIX_FMT_0RGB32};

// A frame sharp-scaled into the video's picture, 0x00RRGGBB, and what it was drawn for (so that
// the black around the picture is drawn only when the shape changes).
struct Canvas {
    std::vector<uint32_t> pixels;
    PixelRect rect;
    int frame_w = 0;
    int frame_h = 0;
};

// What goes from one thread of the writer to the next, in order: a frame at its own resolution
// (from the machine), scaled to the video's size, then converted to the encoder's format; sound;
// the end.
struct Job {
    enum class Kind { kPicture, kSound, kEnd };
    Kind kind = Kind::kPicture;
    std::vector<uint32_t> pixels;  // the frame, 0x00RRGGBB
    int width = 0;
    int height = 0;
    int aspect_x = 4;
    int aspect_y = 3;
    Canvas* canvas = nullptr;    // the scaled picture
    AVFrame* picture = nullptr;  // the picture, in the encoder's format
    int64_t pts = 0;             // picture ticks: shown from pts for duration
    int64_t duration = 0;
    std::vector<int16_t> samples;  // sound
};

// A queue of bounded length between two threads: Push waits while it is full, Pop while it is
// empty; after Abort both return false at once.
template <typename T>
class Channel {
public:
    explicit Channel(size_t capacity) : m_capacity(capacity) {}
    bool Push(T item) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_items.size() < m_capacity || m_aborted; });
        if (m_aborted) return false;
        m_items.push_back(std::move(item));
        m_changed.notify_all();
        return true;
    }
    bool Pop(T& item) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty() || m_aborted; });
        if (m_aborted) return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return true;
    }
    void Abort() {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        m_changed.notify_all();
    }

private:
    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_aborted = false;
};

// Four threads share the work, each on its own stage, so that a recording costs the machine
// little more than a copy of each frame and the stages overlap: the machine's thread copies each
// frame and its sound; the scaling thread scales the frame as the window does; the converting
// thread converts it to the encoder's colours (libswscale, itself on several threads); the
// encoding thread encodes and writes pictures and sound in order.
class FfmpegVideoWriter {
public:
    FfmpegVideoWriter() = default;
    ~FfmpegVideoWriter();
    FfmpegVideoWriter(const FfmpegVideoWriter&) = delete;
    FfmpegVideoWriter& operator=(const FfmpegVideoWriter&) = delete;

    bool Open(const VideoSettings& settings);
    // Whether Open reached the file (created or emptied it), so that a failed start removes it.
    bool BeganFile() const { return m_format && m_format->pb; }
    // VideoSink's AddFrame, AddSound, Close and Error, times in nanoseconds from the start.
    bool AddFrame(const KitVideoPicture& picture, int64_t time_ns);
    bool AddSound(const int16_t* samples, size_t count);
    bool Close(int64_t end_ns);
    std::string Error() const;
    // A failure from outside the writer's own steps (memory that could not be had).
    void FailWith(const std::string& reason) { FailRecord(reason); }

private:
    struct Encoder {
        const AVCodec* codec = nullptr;
        AVCodecContext* context = nullptr;
        AVStream* stream = nullptr;
    };

    // ---- the machine's thread
    void Push(Job job);
    void StopThreads(bool finish);
    bool Failed() const;

    // ---- opening (before the threads start)
    bool OpenPictures();
    bool OpenSound();
    bool OpenEncoder(Encoder& encoder, const char* what);

    // ---- the scaling and converting threads
    void ScalePictures();
    void Draw(const Job& job, Canvas& canvas);
    void ConvertPictures();
    bool Convert(const Canvas& canvas, AVFrame* picture);

    // ---- the encoding thread
    void EncodeJobs();
    bool SendPicture(AVFrame* picture, int64_t pts, int64_t duration);
    bool AddSamples(const std::vector<int16_t>& samples);
    bool SendSound(const int16_t* samples, int count);
    bool WritePackets(Encoder& encoder);
    bool Flush(Encoder& encoder);
    bool Finish();
    bool CheckIo();

    // The first failure is kept; everything after it fails at once.
    bool Fail(const std::string& message);
    bool FailWrite(int code) {
        return Fail("cannot write " + m_settings.file + ": " + AvError(code));
    }
    bool FailRecord(const std::string& reason) {
        return Fail("cannot record " + m_settings.file + ": " + reason);
    }

    VideoSettings m_settings;
    VideoDepth m_depth;
    AVFormatContext* m_format = nullptr;
    Encoder m_video;
    Encoder m_audio;
    AVPacket* m_packet = nullptr;

    // Between the threads: the frames and the sound, the converted pictures and the sound, and
    // the pictures' buffers going round.
    Channel<Job> m_frames{kMaxQueuedJobs};
    Channel<Job> m_scaled{kMaxQueuedJobs};
    Channel<Job> m_pictures{kMaxQueuedJobs};
    Channel<Canvas*> m_free_canvases{kPictureBuffers};
    Channel<AVFrame*> m_free_pictures{kPictureBuffers};
    std::vector<Canvas> m_canvases;
    std::vector<AVFrame*> m_picture_buffers;
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint32_t>> m_spare;  // frames' buffers, used again
    std::string m_error;
    bool m_failed = false;
    std::thread m_scaling_thread;
    std::thread m_converting_thread;
    std::thread m_encoding_thread;

    // The machine's side: a frame waits here until the next one (or the end) gives its
    // duration.
    bool m_pending = false;
    Job m_pending_job;
    int64_t m_last_duration = 0;
    bool m_closed = false;

    // The scaling thread's side: the window's sharp scaling into a canvas.
    SharpScaler m_scaler;
    // The converting thread's side: the canvas into the encoder's pixel format.
    AVPixelFormat m_pixel_format = AV_PIX_FMT_NONE;
    SwsContext* m_convert = nullptr;
    AVFrame* m_canvas_frame = nullptr;  // a canvas as libswscale's source

    // The encoding thread's side.
    std::map<int64_t, int64_t> m_durations;  // by presentation time, until the packet comes
    // The sound: samples wait until they fill one of the encoder's frames.
    SwrContext* m_resample = nullptr;
    AVFrame* m_sound = nullptr;
    int m_sound_frame = 0;
    std::vector<int16_t> m_samples;
    int64_t m_sound_pts = 0;
};

FfmpegVideoWriter::~FfmpegVideoWriter() {
    // A writer dropped before its Close leaves its file unfinished (the recording removes it).
    StopThreads(false);
    if (m_format && m_format->pb) avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    avcodec_free_context(&m_video.context);
    avcodec_free_context(&m_audio.context);
    av_packet_free(&m_packet);
    for (AVFrame*& picture : m_picture_buffers) av_frame_free(&picture);
    av_frame_free(&m_canvas_frame);
    av_frame_free(&m_sound);
    sws_freeContext(m_convert);
    swr_free(&m_resample);
}

std::string FfmpegVideoWriter::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool FfmpegVideoWriter::Failed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

bool FfmpegVideoWriter::Fail(const std::string& message) {
    std::lock_guard lock(m_mutex);
    if (!m_failed) {
        m_failed = true;
        m_error = message;
    }
    return false;
}

bool FfmpegVideoWriter::CheckIo() {
    if (m_format->pb && m_format->pb->error < 0) return FailWrite(m_format->pb->error);
    return true;
}

// ---- opening ---------------------------------------------------------------------------------

bool FfmpegVideoWriter::Open(const VideoSettings& settings) {
    QuietFfmpeg();
    m_settings = settings;
    const bool mp4 = settings.format == VideoFormat::kMp4;
    m_depth = VideoDepthFor(settings.width, settings.height, !mp4, ProcessorCores());
    // "file:" keeps a name with a colon from being taken for another protocol.
    const std::string url = "file:" + settings.file;
    if (avformat_alloc_output_context2(&m_format, nullptr, mp4 ? "mp4" : "matroska", url.c_str()) <
            0 ||
        !m_format) {
        return FailRecord(std::string("libavformat has no ") + (mp4 ? "MP4" : "Matroska") +
                          " writer");
    }
    m_packet = av_packet_alloc();
    if (!m_packet) return FailRecord("out of memory");
    if (!OpenPictures() || !OpenSound()) return false;
    if (const int r = avio_open2(&m_format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        r < 0) {
        return FailWrite(r);
    }
    AVDictionary* options = nullptr;
    // The index goes before the pictures when the file is finished, so that a player can start
    // a file that is still arriving.
    if (mp4) {
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The edit list that places the first picture at its time counts in the same ticks.
        av_dict_set_int(&options, "movie_timescale", kPictureTimeBase.den, 0);
    }
    const int r = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (r < 0) return FailWrite(r);
    // The header reaches the file now, so that a file that takes nothing fails before the run.
    avio_flush(m_format->pb);
    if (!CheckIo()) return false;
    m_scaling_thread = std::thread([this] { ScalePictures(); });
    m_converting_thread = std::thread([this] { ConvertPictures(); });
    m_encoding_thread = std::thread([this] { EncodeJobs(); });
    return true;
}

bool FfmpegVideoWriter::OpenEncoder(Encoder& encoder, const char* what) {
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int r = avcodec_open2(encoder.context, encoder.codec, nullptr); r < 0) {
        return FailRecord(std::string("the ") + what + " encoder did not start (" + AvError(r) +
                          ")");
    }
    encoder.stream = avformat_new_stream(m_format, nullptr);
    if (!encoder.stream ||
        avcodec_parameters_from_context(encoder.stream->codecpar, encoder.context) < 0) {
        return FailRecord("out of memory");
    }
    encoder.stream->time_base = encoder.context->time_base;
    return true;
}

bool FfmpegVideoWriter::OpenPictures() {
    const bool mp4 = m_settings.format == VideoFormat::kMp4;
    const PictureCodec& chosen = mp4 ? kMp4Pictures : kMkvPictures;
    m_video.codec = avcodec_find_encoder_by_name(chosen.name);
    if (!m_video.codec || !Supports(m_video.codec->pix_fmts, chosen.format)) {
        return FailRecord(std::string("this FFmpeg has no ") + chosen.what + " encoder (" +
                          chosen.name + ")");
    }
    m_pixel_format = chosen.format;
    AVCodecContext* c = avcodec_alloc_context3(m_video.codec);
    m_video.context = c;
    if (!c) return FailRecord("out of memory");
    c->width = m_settings.width;
    c->height = m_settings.height;
    c->pix_fmt = m_pixel_format;
    c->time_base = kPictureTimeBase;
    c->framerate = kNominalFrameRate;
    c->sample_aspect_ratio = AVRational{1, 1};
    // As many threads as the processor has, the preset's lookahead and B-frames, unless the
    // pictures are so large that their frames would take more than the encoder's share.
    c->thread_count = m_depth.encoder_threads;
    if (m_depth.b_frames >= 0) c->max_b_frames = m_depth.b_frames;
    c->color_primaries = AVCOL_PRI_BT709;
    av_opt_set(c->priv_data, "preset", kX264Preset, 0);
    if (m_depth.lookahead_frames >= 0) {
        av_opt_set_int(c->priv_data, "rc-lookahead", m_depth.lookahead_frames, 0);
    }
    if (mp4) {
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        av_opt_set(c->priv_data, "crf", kX264Crf, 0);
        av_opt_set(c->priv_data, "profile", "high", 0);
    } else {
        // The machine's colours as they are: full-range RGB, the sRGB curve.
        c->color_range = AVCOL_RANGE_JPEG;
        c->colorspace = AVCOL_SPC_RGB;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        av_opt_set(c->priv_data, "qp", "0", 0);
    }
    if (!OpenEncoder(m_video, chosen.what)) return false;

    const auto buffers = static_cast<size_t>(m_depth.picture_buffers);
    for (size_t i = 0; i < buffers; ++i) {
        AVFrame* picture = av_frame_alloc();
        if (!picture) return FailRecord("out of memory");
        m_picture_buffers.push_back(picture);
        picture->format = m_pixel_format;
        picture->width = m_settings.width;
        picture->height = m_settings.height;
        if (av_frame_get_buffer(picture, 0) < 0) return FailRecord("out of memory");
        m_free_pictures.Push(picture);
    }
    m_canvases.resize(buffers);
    for (Canvas& canvas : m_canvases) {
        canvas.pixels.assign(static_cast<size_t>(m_settings.width) * m_settings.height, 0);
        m_free_canvases.Push(&canvas);
    }
    m_canvas_frame = av_frame_alloc();
    if (!m_canvas_frame) return FailRecord("out of memory");
    if (m_pixel_format == AV_PIX_FMT_0RGB32) return true;
    m_canvas_frame->format = AV_PIX_FMT_0RGB32;
    m_canvas_frame->width = m_settings.width;
    m_canvas_frame->height = m_settings.height;
    m_canvas_frame->linesize[0] = m_settings.width * 4;
    m_convert = sws_alloc_context();
    if (!m_convert) return FailRecord("out of memory");
    av_opt_set_int(m_convert, "srcw", m_settings.width, 0);
    av_opt_set_int(m_convert, "srch", m_settings.height, 0);
    av_opt_set_int(m_convert, "src_format", AV_PIX_FMT_0RGB32, 0);
    av_opt_set_int(m_convert, "dstw", m_settings.width, 0);
    av_opt_set_int(m_convert, "dsth", m_settings.height, 0);
    av_opt_set_int(m_convert, "dst_format", m_pixel_format, 0);
    av_opt_set_int(m_convert, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, 0);
    const auto cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    av_opt_set_int(m_convert, "threads", std::min(kConvertThreads, cores), 0);
    if (sws_init_context(m_convert, nullptr, nullptr) < 0) {
        return FailRecord("libswscale cannot convert the pictures");
    }
    // Full-range RGB into BT.709's limited range, as the stream says.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_convert, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
}

bool FfmpegVideoWriter::OpenSound() {
    const bool mp4 = m_settings.format == VideoFormat::kMp4;
    const char* name = mp4 ? "aac" : "flac";
    m_audio.codec = avcodec_find_encoder_by_name(name);
    if (!m_audio.codec) {
        return FailRecord(std::string("this FFmpeg has no encoder for its sound: ") +
                          (mp4 ? "AAC (aac)" : "FLAC (flac)"));
    }
    AVCodecContext* c = avcodec_alloc_context3(m_audio.codec);
    m_audio.context = c;
    if (!c) return FailRecord("out of memory");
    // 16-bit samples where the encoder takes them (FLAC), else its own format (AAC's floats).
    c->sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = m_audio.codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) {
            c->sample_fmt = *f;
            break;
        }
        if (c->sample_fmt == AV_SAMPLE_FMT_NONE) c->sample_fmt = *f;
    }
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE) return FailRecord("the sound encoder has no format");
    c->sample_rate = m_settings.sound_rate_hz;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, m_settings.sound_rate_hz};
    if (mp4) c->bit_rate = kAacBitRate;
    if (!OpenEncoder(m_audio, mp4 ? "AAC" : "FLAC")) return false;

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    if (swr_alloc_set_opts2(&m_resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &mono,
                            AV_SAMPLE_FMT_S16, m_settings.sound_rate_hz, 0, nullptr) < 0 ||
        swr_init(m_resample) < 0) {
        return FailRecord("libswresample cannot convert the sound");
    }
    m_sound = av_frame_alloc();
    if (!m_sound) return FailRecord("out of memory");
    m_sound_frame = c->frame_size > 0 ? c->frame_size : 1024;
    m_sound->format = c->sample_fmt;
    m_sound->sample_rate = c->sample_rate;
    m_sound->nb_samples = m_sound_frame;
    if (av_channel_layout_copy(&m_sound->ch_layout, &c->ch_layout) < 0 ||
        av_frame_get_buffer(m_sound, 0) < 0) {
        return FailRecord("out of memory");
    }
    return true;
}

// ---- the machine's thread ----------------------------------------------------------------------

void FfmpegVideoWriter::Push(Job job) {
    // A failed writer takes nothing more; the threads run on to the end without work.
    if (!Failed()) m_frames.Push(std::move(job));
}

bool FfmpegVideoWriter::AddFrame(const KitVideoPicture& picture, int64_t time_ns) {
    if (m_closed || Failed()) return false;
    int64_t pts = Ticks(time_ns);
    if (m_pending) {
        // Two frames are never given one time (the container needs them apart).
        pts = std::max(pts, m_pending_job.pts + 1);
        m_pending_job.duration = pts - m_pending_job.pts;
        m_last_duration = m_pending_job.duration;
        m_pending = false;
        Push(std::move(m_pending_job));
    }
    Job job;
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            job.pixels = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    const size_t count =
        picture.width > 0 && picture.height > 0 && picture.pixels
            ? static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)
            : 0;
    job.pixels.assign(picture.pixels, picture.pixels + count);
    job.width = count > 0 ? picture.width : 0;
    job.height = count > 0 ? picture.height : 0;
    job.aspect_x = picture.aspect_x;
    job.aspect_y = picture.aspect_y;
    job.pts = pts;
    m_pending_job = std::move(job);
    m_pending = true;
    return !Failed();
}

bool FfmpegVideoWriter::AddSound(const int16_t* samples, size_t count) {
    if (m_closed || Failed()) return false;
    Job job;
    job.kind = Job::Kind::kSound;
    job.samples.assign(samples, samples + count);
    Push(std::move(job));
    return !Failed();
}

bool FfmpegVideoWriter::Close(int64_t end_ns) {
    if (m_closed) return !Failed();
    m_closed = true;
    if (m_pending && !Failed()) {
        // The last frame shows until the end; one that ended at the end (the run stopped at its
        // retrace) shows as long as the frame before it.
        int64_t duration = Ticks(end_ns) - m_pending_job.pts;
        if (duration <= 0) duration = m_last_duration > 0 ? m_last_duration : 1;
        m_pending_job.duration = duration;
        m_pending = false;
        Push(std::move(m_pending_job));
    }
    StopThreads(true);
    return !Failed();
}

void FfmpegVideoWriter::StopThreads(bool finish) {
    if (!m_scaling_thread.joinable()) return;
    if (finish) {
        Job end;
        end.kind = Job::Kind::kEnd;
        m_frames.Push(std::move(end));
    } else {
        m_frames.Abort();
        m_scaled.Abort();
        m_pictures.Abort();
        m_free_canvases.Abort();
        m_free_pictures.Abort();
    }
    m_scaling_thread.join();
    m_converting_thread.join();
    m_encoding_thread.join();
}

// ---- the scaling and converting threads -------------------------------------------------------

void FfmpegVideoWriter::ScalePictures() {
    Job job;
    while (m_frames.Pop(job)) {
        const Job::Kind kind = job.kind;
        if (kind == Job::Kind::kPicture) {
            if (!m_free_canvases.Pop(job.canvas)) return;
            if (!Failed()) Draw(job, *job.canvas);
            std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(job.pixels));
        }
        if (!m_scaled.Push(std::move(job)) || kind == Job::Kind::kEnd) return;
        job = Job{};
    }
}

void FfmpegVideoWriter::Draw(const Job& job, Canvas& canvas) {
    const PixelRect rect =
        FitPicture(m_settings.width, m_settings.height, job.aspect_x, job.aspect_y);
    if (rect.w <= 0 || rect.h <= 0 || job.width <= 0 || job.height <= 0) {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        canvas.rect = PixelRect{};
        return;
    }
    if (!(rect == canvas.rect) || job.width != canvas.frame_w || job.height != canvas.frame_h) {
        // A new mode or a new shape: the bars around the picture are black.
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        canvas.rect = rect;
        canvas.frame_w = job.width;
        canvas.frame_h = job.height;
    }
    if (!m_scaler.PreparedFor(job.width, job.height, rect.w, rect.h)) {
        m_scaler.Prepare(job.width, job.height, rect.w, rect.h);
    }
    m_scaler.Scale(job.pixels.data(),
                   canvas.pixels.data() + static_cast<size_t>(rect.y) * m_settings.width + rect.x,
                   m_settings.width);
}

void FfmpegVideoWriter::ConvertPictures() {
    Job job;
    while (m_scaled.Pop(job)) {
        const Job::Kind kind = job.kind;
        if (kind == Job::Kind::kPicture) {
            if (!m_free_pictures.Pop(job.picture)) return;
            if (!Failed()) Convert(*job.canvas, job.picture);
            if (!m_free_canvases.Push(job.canvas)) return;
            job.canvas = nullptr;
        }
        if (!m_pictures.Push(std::move(job)) || kind == Job::Kind::kEnd) return;
        job = Job{};
    }
}

bool FfmpegVideoWriter::Convert(const Canvas& canvas, AVFrame* picture) {
    // The encoder may still hold the picture from its last round: it keeps its copy then.
    if (av_frame_make_writable(picture) < 0) return FailRecord("out of memory");
    if (!m_convert) {
        const auto row_bytes = static_cast<size_t>(m_settings.width) * 4;
        for (int y = 0; y < m_settings.height; ++y) {
            std::memcpy(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0],
                        canvas.pixels.data() + static_cast<size_t>(y) * m_settings.width,
                        row_bytes);
        }
        return true;
    }
    m_canvas_frame->data[0] =
        reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(canvas.pixels.data()));
    if (const int r = sws_scale_frame(m_convert, picture, m_canvas_frame); r < 0) {
        return FailRecord("libswscale failed (" + AvError(r) + ")");
    }
    return true;
}

// ---- the encoding thread ---------------------------------------------------------------------

void FfmpegVideoWriter::EncodeJobs() {
    Job job;
    while (m_pictures.Pop(job)) {
        switch (job.kind) {
            case Job::Kind::kPicture:
                if (!Failed()) SendPicture(job.picture, job.pts, job.duration);
                if (!m_free_pictures.Push(job.picture)) return;
                break;
            case Job::Kind::kSound:
                if (!Failed()) AddSamples(job.samples);
                break;
            case Job::Kind::kEnd:
                if (!Failed()) Finish();
                return;
        }
        job = Job{};
    }
}

bool FfmpegVideoWriter::SendPicture(AVFrame* picture, int64_t pts, int64_t duration) {
    picture->pts = pts;
    m_durations[pts] = duration;
    if (const int r = avcodec_send_frame(m_video.context, picture); r < 0) {
        return FailRecord("the picture encoder failed (" + AvError(r) + ")");
    }
    return WritePackets(m_video);
}

bool FfmpegVideoWriter::AddSamples(const std::vector<int16_t>& samples) {
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    const auto frame_size = static_cast<size_t>(m_sound_frame);
    size_t at = 0;
    while (m_samples.size() - at >= frame_size) {
        if (!SendSound(m_samples.data() + at, m_sound_frame)) return false;
        at += frame_size;
    }
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<ptrdiff_t>(at));
    return true;
}

bool FfmpegVideoWriter::SendSound(const int16_t* samples, int count) {
    if (av_frame_make_writable(m_sound) < 0) return FailRecord("out of memory");
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(samples)};
    if (swr_convert(m_resample, m_sound->data, count, source, count) != count) {
        return FailRecord("libswresample failed");
    }
    m_sound->nb_samples = count;
    m_sound->pts = m_sound_pts;
    m_sound_pts += count;
    if (const int r = avcodec_send_frame(m_audio.context, m_sound); r < 0) {
        return FailRecord("the sound encoder failed (" + AvError(r) + ")");
    }
    return WritePackets(m_audio);
}

bool FfmpegVideoWriter::WritePackets(Encoder& encoder) {
    for (;;) {
        const int r = avcodec_receive_packet(encoder.context, m_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return FailRecord("an encoder failed (" + AvError(r) + ")");
        if (&encoder == &m_video) {
            if (auto it = m_durations.find(m_packet->pts); it != m_durations.end()) {
                m_packet->duration = it->second;
                m_durations.erase(it);
            }
        }
        av_packet_rescale_ts(m_packet, encoder.context->time_base, encoder.stream->time_base);
        m_packet->stream_index = encoder.stream->index;
        // The writer takes the packet (and leaves it empty).
        if (const int w = av_interleaved_write_frame(m_format, m_packet); w < 0) {
            return FailWrite(w);
        }
        if (!CheckIo()) return false;
    }
}

bool FfmpegVideoWriter::Flush(Encoder& encoder) {
    if (const int r = avcodec_send_frame(encoder.context, nullptr); r < 0 && r != AVERROR_EOF) {
        return FailRecord("an encoder failed (" + AvError(r) + ")");
    }
    return WritePackets(encoder);
}

bool FfmpegVideoWriter::Finish() {
    if (!m_samples.empty()) {
        // The last samples make a short frame where the encoder takes one (AAC and FLAC do),
        // else a frame filled out with silence.
        const int rest = static_cast<int>(m_samples.size());
        const bool short_last = (m_audio.codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                                AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
        if (!short_last) m_samples.resize(static_cast<size_t>(m_sound_frame), 0);
        if (!SendSound(m_samples.data(), short_last ? rest : m_sound_frame)) return false;
        m_samples.clear();
    }
    if (!Flush(m_video) || !Flush(m_audio)) return false;
    if (const int r = av_interleaved_write_frame(m_format, nullptr); r < 0) return FailWrite(r);
    if (const int r = av_write_trailer(m_format); r < 0) return FailWrite(r);
    if (!CheckIo()) return false;
    if (const int r = avio_closep(&m_format->pb); r < 0) return FailWrite(r);
    return true;
}

}  // namespace

}  // namespace host

// ---- the module's table ----------------------------------------------------------------------

// A writer as the executables hold it: the FFmpeg writer while its file is being written, or the
// message of a file that could not be begun.
struct KitVideoWriter {
    std::unique_ptr<host::FfmpegVideoWriter> writer;
    std::string error;
};

namespace {

// Nothing is thrown across the table: memory that cannot be had (a frame's copy) or a thread that
// cannot start fails the file with a message instead.
std::string Reason(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
}

template <typename Step>
int Guarded(KitVideoWriter* w, Step step) {
    if (!w || !w->writer) return 0;
    try {
        return step(*w->writer) ? 1 : 0;
    } catch (const std::exception& e) {
        w->writer->FailWith(Reason(e));
        return 0;
    }
}

KitVideoWriter* OpenWriter(const KitVideoSettings* s) {
    auto* w = new (std::nothrow) KitVideoWriter;
    if (!w) return nullptr;
    try {
        host::VideoSettings settings;
        settings.file = s->file ? s->file : "";
        settings.format = s->format == 1 ? host::VideoFormat::kMkv : host::VideoFormat::kMp4;
        settings.width = s->width;
        settings.height = s->height;
        settings.sound_rate_hz = s->sound_rate_hz;
        w->writer = std::make_unique<host::FfmpegVideoWriter>();
        bool opened = false;
        try {
            opened = w->writer->Open(settings);
        } catch (const std::exception& e) {
            w->writer->FailWith(Reason(e));
        }
        if (!opened) {
            // A file that the writer began is removed once the writer has let it go; one that
            // it did not reach is left as it was.
            w->error = w->writer->Error();
            const bool began = w->writer->BeganFile();
            w->writer.reset();
            if (began) host::RemoveIfRegular(settings.file);
            if (w->error.empty()) w->error = "cannot write " + settings.file;
        }
    } catch (const std::exception&) {
        delete w;
        return nullptr;
    }
    return w;
}

int AddPicture(KitVideoWriter* w, const KitVideoPicture* picture, int64_t time_ns) {
    return Guarded(w, [&](host::FfmpegVideoWriter& v) { return v.AddFrame(*picture, time_ns); });
}

int AddSound(KitVideoWriter* w, const int16_t* samples, size_t count) {
    return Guarded(w, [&](host::FfmpegVideoWriter& v) { return v.AddSound(samples, count); });
}

int CloseWriter(KitVideoWriter* w, int64_t end_ns) {
    return Guarded(w, [&](host::FfmpegVideoWriter& v) { return v.Close(end_ns); });
}

size_t WriterError(const KitVideoWriter* w, char* text, size_t size) {
    std::string message;
    try {
        message = !w ? "" : w->writer ? w->writer->Error() : w->error;
    } catch (const std::exception&) {
        message = "out of memory";
    }
    if (text && size > 0) {
        const size_t copied = std::min(message.size(), size - 1);
        std::memcpy(text, message.data(), copied);
        text[copied] = '\0';
    }
    return message.size();
}

void DestroyWriter(KitVideoWriter* w) { delete w; }

const KitVideoModule kModule{
    {host::kVideoModuleAbi, KIT_MODULE_BUILD_KEY},
    OpenWriter,
    AddPicture,
    AddSound,
    CloseWriter,
    WriterError,
    DestroyWriter,
};

}  // namespace

// The module's one exported symbol.
extern "C" __attribute__((visibility("default"))) const KitModuleHeader* zephyria_video_module() {
    return &kModule.header;
}
