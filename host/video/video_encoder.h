// The file of a video and its two encoders, with FFmpeg's libraries: libavformat writes the
// container, libavcodec encodes the pictures (already in the encoder's pixel format) and the
// sound, libswresample converts the sound to the encoder's sample format. Single-threaded: one
// thread calls it from Open to Finish (the encoders keep threads of their own).
//
//   .mp4   H.264 (libx264, yuv420p, BT.709 limited range, CRF 18, preset veryfast) and AAC at
//          128 kbit/s
//   .mkv   lossless: H.264 of the RGB planes at quantiser 0 (libx264rgb) and FLAC
//
// The pictures' time base is a microsecond (Matroska's timestamps are milliseconds, which
// libavformat's Matroska writer always uses) and the frame rate is variable: each picture comes
// with its own time and how long it shows. The sound starts at the start of the file.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/common/video_memory.h"
#include "host/common/video_sink.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace host {

// The pictures' ticks: a microsecond, finer than any container needs for frames 14 ms apart and
// coarse enough that an hour of them fits a container's 32-bit sample durations.
constexpr int64_t kVideoNsPerTick = 1'000;
inline int64_t VideoTicks(int64_t ns) { return (ns + kVideoNsPerTick / 2) / kVideoNsPerTick; }

// FFmpeg's message for one of its error codes.
std::string AvError(int code);

// The first failure of a video's writer, shared by the parts that work on it (from several
// threads): it keeps the first message, and everything after it fails at once.
class VideoFailure {
public:
    explicit VideoFailure(std::string file) : m_file(std::move(file)) {}

    // Each returns false, for `return failure.Fail...(...)`.
    bool Fail(const std::string& message);
    bool FailRecord(const std::string& reason) {
        return Fail("cannot record " + m_file + ": " + reason);
    }
    bool FailWrite(int code) { return Fail("cannot write " + m_file + ": " + AvError(code)); }

    bool Failed() const;
    std::string Message() const;

private:
    const std::string m_file;
    mutable std::mutex m_mutex;
    std::string m_message;
    bool m_failed = false;
};

class VideoEncoder {
public:
    // Failures go to `failure` (which outlives the encoder).
    explicit VideoEncoder(VideoFailure& failure) : m_failure(failure) {}
    ~VideoEncoder();  // a file not finished is left unfinished
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The container and the encoders, ready for the file; an encoder that this FFmpeg lacks is
    // named in the failure. The file is not touched yet.
    bool Open(const VideoSettings& settings, const VideoDepth& depth);
    // Opens the file and writes the container's header to it, so that a file that takes nothing
    // fails before the run.
    bool BeginFile();
    // Whether BeginFile reached the file (created or emptied it), so that a failed start removes
    // it.
    bool BeganFile() const;

    // The pictures' pixel format, and a picture of the video's size in it (null when out of
    // memory; the caller frees it with av_frame_free).
    AVPixelFormat PixelFormat() const { return m_pixel_format; }
    AVFrame* NewPicture();

    // A picture shown from pts for duration (ticks); the encoder may hold it for a while (a
    // picture that it holds is copied before it is written again: av_frame_make_writable).
    bool EncodePicture(AVFrame* picture, int64_t pts, int64_t duration);
    // Sound, mono 16-bit at the settings' rate, in order from the start.
    bool EncodeSound(const int16_t* samples, size_t count);
    // The last sound, what the encoders hold back, the container's index; the file closed.
    bool Finish();

private:
    struct Stream {
        const AVCodec* codec = nullptr;
        AVCodecContext* context = nullptr;
        AVStream* stream = nullptr;
    };

    bool OpenPictures(const VideoDepth& depth);
    bool OpenSound();
    bool OpenStream(Stream& stream, const char* what);
    bool SendSound(const int16_t* samples, int count);
    bool WritePackets(Stream& stream);
    bool Flush(Stream& stream);
    bool CheckIo();

    VideoFailure& m_failure;
    VideoSettings m_settings;
    AVFormatContext* m_format = nullptr;
    Stream m_video;
    Stream m_audio;
    AVPacket* m_packet = nullptr;
    AVPixelFormat m_pixel_format = AV_PIX_FMT_NONE;
    std::string m_url;

    std::map<int64_t, int64_t> m_durations;  // by presentation time, until the packet comes
    // The sound: samples wait until they fill one of the encoder's frames.
    SwrContext* m_resample = nullptr;
    AVFrame* m_sound = nullptr;
    int m_sound_frame = 0;
    std::vector<int16_t> m_samples;
    int64_t m_sound_pts = 0;
};

}  // namespace host
