#include "host/video/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <mutex>

namespace host {

namespace {

// The pictures' time base: the ticks of VideoTicks.
constexpr AVRational kPictureTimeBase{1, static_cast<int>(1'000'000'000 / kVideoNsPerTick)};
// The encoders' settings: a high quality H.264 that still encodes a 1440 x 1080 frame in a few
// milliseconds of the processor's threads, and AAC at a rate where the machine's square waves
// keep their edges. The lossless H.264 codes the RGB planes exactly (quantiser 0).
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kX264Crf = "18";
constexpr int64_t kAacBitRate = 128'000;
// A frame rate for the encoders' rate control only; the times come from the frames.
constexpr AVRational kNominalFrameRate{60, 1};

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

}  // namespace

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

bool VideoFailure::Fail(const std::string& message) {
    std::lock_guard lock(m_mutex);
    if (!m_failed) {
        m_failed = true;
        m_message = message;
    }
    return false;
}

bool VideoFailure::Failed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

std::string VideoFailure::Message() const {
    std::lock_guard lock(m_mutex);
    return m_message;
}

VideoEncoder::~VideoEncoder() {
    if (m_format && m_format->pb) avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    avcodec_free_context(&m_video.context);
    avcodec_free_context(&m_audio.context);
    av_packet_free(&m_packet);
    av_frame_free(&m_sound);
    swr_free(&m_resample);
}

bool VideoEncoder::BeganFile() const { return m_format && m_format->pb; }

bool VideoEncoder::CheckIo() {
    if (m_format->pb && m_format->pb->error < 0) return m_failure.FailWrite(m_format->pb->error);
    return true;
}

// ---- opening ---------------------------------------------------------------------------------

bool VideoEncoder::Open(const VideoSettings& settings, const VideoDepth& depth) {
    QuietFfmpeg();
    m_settings = settings;
    const bool mp4 = settings.format == VideoFormat::kMp4;
    // "file:" keeps a name with a colon from being taken for another protocol.
    m_url = "file:" + settings.file;
    if (avformat_alloc_output_context2(&m_format, nullptr, mp4 ? "mp4" : "matroska",
                                       m_url.c_str()) < 0 ||
        !m_format) {
        return m_failure.FailRecord(std::string("libavformat has no ") +
                                    (mp4 ? "MP4" : "Matroska") + " writer");
    }
    m_packet = av_packet_alloc();
    if (!m_packet) return m_failure.FailRecord("out of memory");
    return OpenPictures(depth) && OpenSound();
}

bool VideoEncoder::BeginFile() {
    if (const int r = avio_open2(&m_format->pb, m_url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        r < 0) {
        return m_failure.FailWrite(r);
    }
    AVDictionary* options = nullptr;
    // The index goes before the pictures when the file is finished, so that a player can start
    // a file that is still arriving.
    if (m_settings.format == VideoFormat::kMp4) {
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The edit list that places the first picture at its time counts in the same ticks.
        av_dict_set_int(&options, "movie_timescale", kPictureTimeBase.den, 0);
    }
    const int r = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (r < 0) return m_failure.FailWrite(r);
    // The header reaches the file now, so that a file that takes nothing fails before the run.
    avio_flush(m_format->pb);
    return CheckIo();
}

bool VideoEncoder::OpenStream(Stream& stream, const char* what) {
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) {
        stream.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int r = avcodec_open2(stream.context, stream.codec, nullptr); r < 0) {
        return m_failure.FailRecord(std::string("the ") + what + " encoder did not start (" +
                                    AvError(r) + ")");
    }
    stream.stream = avformat_new_stream(m_format, nullptr);
    if (!stream.stream ||
        avcodec_parameters_from_context(stream.stream->codecpar, stream.context) < 0) {
        return m_failure.FailRecord("out of memory");
    }
    stream.stream->time_base = stream.context->time_base;
    return true;
}

bool VideoEncoder::OpenPictures(const VideoDepth& depth) {
    const bool mp4 = m_settings.format == VideoFormat::kMp4;
    const PictureCodec& chosen = mp4 ? kMp4Pictures : kMkvPictures;
    m_video.codec = avcodec_find_encoder_by_name(chosen.name);
    if (!m_video.codec || !Supports(m_video.codec->pix_fmts, chosen.format)) {
        return m_failure.FailRecord(std::string("this FFmpeg has no ") + chosen.what +
                                    " encoder (" + chosen.name + ")");
    }
    m_pixel_format = chosen.format;
    AVCodecContext* c = avcodec_alloc_context3(m_video.codec);
    m_video.context = c;
    if (!c) return m_failure.FailRecord("out of memory");
    c->width = m_settings.width;
    c->height = m_settings.height;
    c->pix_fmt = m_pixel_format;
    c->time_base = kPictureTimeBase;
    c->framerate = kNominalFrameRate;
    c->sample_aspect_ratio = AVRational{1, 1};
    // As many threads as the processor has, the preset's lookahead and B-frames, unless the
    // pictures are so large that their frames would take more than the encoder's share.
    c->thread_count = depth.encoder_threads;
    if (depth.b_frames >= 0) c->max_b_frames = depth.b_frames;
    c->color_primaries = AVCOL_PRI_BT709;
    av_opt_set(c->priv_data, "preset", kX264Preset, 0);
    if (depth.lookahead_frames >= 0) {
        av_opt_set_int(c->priv_data, "rc-lookahead", depth.lookahead_frames, 0);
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
    return OpenStream(m_video, chosen.what);
}

bool VideoEncoder::OpenSound() {
    const bool mp4 = m_settings.format == VideoFormat::kMp4;
    const char* name = mp4 ? "aac" : "flac";
    m_audio.codec = avcodec_find_encoder_by_name(name);
    if (!m_audio.codec) {
        return m_failure.FailRecord(std::string("this FFmpeg has no encoder for its sound: ") +
                                    (mp4 ? "AAC (aac)" : "FLAC (flac)"));
    }
    AVCodecContext* c = avcodec_alloc_context3(m_audio.codec);
    m_audio.context = c;
    if (!c) return m_failure.FailRecord("out of memory");
    // 16-bit samples where the encoder takes them (FLAC), else its own format (AAC's floats).
    c->sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = m_audio.codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) {
            c->sample_fmt = *f;
            break;
        }
        if (c->sample_fmt == AV_SAMPLE_FMT_NONE) c->sample_fmt = *f;
    }
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE) {
        return m_failure.FailRecord("the sound encoder has no format");
    }
    c->sample_rate = m_settings.sound_rate_hz;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, m_settings.sound_rate_hz};
    if (mp4) c->bit_rate = kAacBitRate;
    if (!OpenStream(m_audio, mp4 ? "AAC" : "FLAC")) return false;

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    if (swr_alloc_set_opts2(&m_resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &mono,
                            AV_SAMPLE_FMT_S16, m_settings.sound_rate_hz, 0, nullptr) < 0 ||
        swr_init(m_resample) < 0) {
        return m_failure.FailRecord("libswresample cannot convert the sound");
    }
    m_sound = av_frame_alloc();
    if (!m_sound) return m_failure.FailRecord("out of memory");
    m_sound_frame = c->frame_size > 0 ? c->frame_size : 1024;
    m_sound->format = c->sample_fmt;
    m_sound->sample_rate = c->sample_rate;
    m_sound->nb_samples = m_sound_frame;
    if (av_channel_layout_copy(&m_sound->ch_layout, &c->ch_layout) < 0 ||
        av_frame_get_buffer(m_sound, 0) < 0) {
        return m_failure.FailRecord("out of memory");
    }
    return true;
}

AVFrame* VideoEncoder::NewPicture() {
    AVFrame* picture = av_frame_alloc();
    if (!picture) return nullptr;
    picture->format = m_pixel_format;
    picture->width = m_settings.width;
    picture->height = m_settings.height;
    if (av_frame_get_buffer(picture, 0) < 0) av_frame_free(&picture);
    return picture;
}

// ---- encoding --------------------------------------------------------------------------------

bool VideoEncoder::EncodePicture(AVFrame* picture, int64_t pts, int64_t duration) {
    picture->pts = pts;
    m_durations[pts] = duration;
    if (const int r = avcodec_send_frame(m_video.context, picture); r < 0) {
        return m_failure.FailRecord("the picture encoder failed (" + AvError(r) + ")");
    }
    return WritePackets(m_video);
}

bool VideoEncoder::EncodeSound(const int16_t* samples, size_t count) {
    m_samples.insert(m_samples.end(), samples, samples + count);
    const auto frame_size = static_cast<size_t>(m_sound_frame);
    size_t at = 0;
    while (m_samples.size() - at >= frame_size) {
        if (!SendSound(m_samples.data() + at, m_sound_frame)) return false;
        at += frame_size;
    }
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<ptrdiff_t>(at));
    return true;
}

bool VideoEncoder::SendSound(const int16_t* samples, int count) {
    if (av_frame_make_writable(m_sound) < 0) return m_failure.FailRecord("out of memory");
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(samples)};
    if (swr_convert(m_resample, m_sound->data, count, source, count) != count) {
        return m_failure.FailRecord("libswresample failed");
    }
    m_sound->nb_samples = count;
    m_sound->pts = m_sound_pts;
    m_sound_pts += count;
    if (const int r = avcodec_send_frame(m_audio.context, m_sound); r < 0) {
        return m_failure.FailRecord("the sound encoder failed (" + AvError(r) + ")");
    }
    return WritePackets(m_audio);
}

bool VideoEncoder::WritePackets(Stream& stream) {
    for (;;) {
        const int r = avcodec_receive_packet(stream.context, m_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return m_failure.FailRecord("an encoder failed (" + AvError(r) + ")");
        if (&stream == &m_video) {
            if (auto it = m_durations.find(m_packet->pts); it != m_durations.end()) {
                m_packet->duration = it->second;
                m_durations.erase(it);
            }
        }
        av_packet_rescale_ts(m_packet, stream.context->time_base, stream.stream->time_base);
        m_packet->stream_index = stream.stream->index;
        // The writer takes the packet (and leaves it empty).
        if (const int w = av_interleaved_write_frame(m_format, m_packet); w < 0) {
            return m_failure.FailWrite(w);
        }
        if (!CheckIo()) return false;
    }
}

bool VideoEncoder::Flush(Stream& stream) {
    if (const int r = avcodec_send_frame(stream.context, nullptr); r < 0 && r != AVERROR_EOF) {
        return m_failure.FailRecord("an encoder failed (" + AvError(r) + ")");
    }
    return WritePackets(stream);
}

bool VideoEncoder::Finish() {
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
    if (const int r = av_interleaved_write_frame(m_format, nullptr); r < 0) {
        return m_failure.FailWrite(r);
    }
    if (const int r = av_write_trailer(m_format); r < 0) return m_failure.FailWrite(r);
    if (!CheckIo()) return false;
    if (const int r = avio_closep(&m_format->pb); r < 0) return m_failure.FailWrite(r);
    return true;
}

}  // namespace host
