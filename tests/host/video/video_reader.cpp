/*
 * Demuxes and decodes a whole video file with FFmpeg, collecting its format, picture timestamps
 * and sound while handing selected pictures to the caller. ReadVideo opens the file, sets up one
 * decoder for pictures and one for sound, then passes each of their packets to Reader::Decode,
 * which takes out whatever frames are ready. Pictures go through the tap as they are decoded and
 * are not stored, whereas sound accumulates in the VideoFile. Both decoders must be drained after
 * the last packet, before the timestamps are sorted and the result is complete.
 */
#include "tests/host/video/video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace video_test {

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the FFmpeg objects for one read, so that ReadVideo can return at any failure and leave the
// release to the destructor. The free functions accept null, which covers a reader that was only
// partly set up. The one packet and the one frame are reused throughout.
struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* pictures = nullptr;
    AVCodecContext* sound = nullptr;
    int picture_stream = -1;
    int sound_stream = -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* convert = nullptr;
    SwrContext* resample = nullptr;
    std::vector<int64_t> stamps;

    ~Reader() {
        sws_freeContext(convert);
        swr_free(&resample);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&pictures);
        avcodec_free_context(&sound);
        avformat_close_input(&format);
    }

    // The context is a reference to the reader's own member: if opening fails after the
    // allocation, the destructor still frees it.
    bool OpenDecoder(int stream, AVCodecContext*& context, std::string& error) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!context || avcodec_parameters_to_context(context, parameters) < 0 ||
            avcodec_open2(context, codec, nullptr) < 0) {
            error = std::string("no decoder for ") + avcodec_get_name(parameters->codec_id);
            return false;
        }
        // Packet timestamps count in the stream's time base, which the decoder cannot learn from
        // the packets themselves.
        context->pkt_timebase = format->streams[stream]->time_base;
        return true;
    }

    // The decoded picture as 0x00RRGGBB, its colours read as the frame says (BT.709 limited
    // range for H.264 in 4:2:0, RGB planes for the lossless files).
    std::vector<uint32_t> Rgb(const AVFrame* picture) {
        const auto source = static_cast<AVPixelFormat>(picture->format);
        // The context is reused while size and pixel format stay the same and replaced when they
        // change. Input and output have equal dimensions, so only the colour format is converted,
        // and the chroma brought to full resolution.
        convert = sws_getCachedContext(convert, picture->width, picture->height, source,
                                       picture->width, picture->height, AV_PIX_FMT_0RGB32,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                       nullptr, nullptr);
        const bool yuv = !(av_pix_fmt_desc_get(source)->flags & AV_PIX_FMT_FLAG_RGB);
        if (yuv) {
            const int space =
                picture->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
            const int* table = sws_getCoefficients(space);
            // Without this call swscale would assume its default matrix, giving shifted colours
            // for BT.709 pictures. The source range follows the frame, the output is full range,
            // and 0, 1 << 16, 1 << 16 mean unchanged brightness, contrast and saturation (16.16
            // fixed point).
            sws_setColorspaceDetails(convert, table, picture->color_range == AVCOL_RANGE_JPEG,
                                     table, 1, 0, 1 << 16, 1 << 16);
        }
        std::vector<uint32_t> rgb(static_cast<size_t>(picture->width) * picture->height);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
        const int out_stride[1] = {picture->width * 4};
        sws_scale(convert, picture->data, picture->linesize, 0, picture->height, out, out_stride);
        // Clears the unused top byte, so that pixels compare equal by their colour alone.
        for (uint32_t& p : rgb) p &= 0xffffff;
        return rgb;
    }

    // Sends one packet and receives frames until the decoder wants more input (EAGAIN) or is
    // finished (EOF); both are success. Emptying it each time leaves room for the next packet. A
    // null packet starts the draining, after which the decoder takes no more packets.
    bool Decode(AVCodecContext* context, const AVPacket* in, VideoFile& file, const PictureTap& tap,
                std::string& error) {
        if (int r = avcodec_send_packet(context, in); r < 0) {
            error = "decoding failed: " + AvError(r);
            return false;
        }
        for (;;) {
            const int r = avcodec_receive_frame(context, frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                error = "decoding failed: " + AvError(r);
                return false;
            }
            if (context == pictures) {
                const int64_t pts = frame->best_effort_timestamp;
                // Asks before converting, so unwanted pictures cost only their decoding; without a
                // wants function none are taken. The pts is in ticks of the picture stream.
                if (tap.wants && tap.wants(pts)) tap.take(pts, Rgb(frame));
            } else {
                AVChannelLayout mono{};
                av_channel_layout_default(&mono, 1);
                // Converts to 16-bit mono at the frame's own rate, so the sample count does not
                // change: with 2048 samples stored, a frame of 1024 extends the vector to 3072. It
                // is then trimmed to what was really written, a negative result counting as
                // nothing.
                SwrContext* swr = nullptr;
                swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, frame->sample_rate,
                                    &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                    frame->sample_rate, 0, nullptr);
                swr_init(swr);
                const size_t at = file.sound.size();
                file.sound.resize(at + static_cast<size_t>(frame->nb_samples));
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(file.sound.data() + at)};
                const int got = swr_convert(swr, out, frame->nb_samples,
                                            const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                swr_free(&swr);
                file.sound.resize(at + static_cast<size_t>(std::max(got, 0)));
            }
            av_frame_unref(frame);
        }
    }
};

}  // namespace

// On false, error holds the reason. The file is reset only after the stream information was found,
// so an earlier failure leaves the caller's value alone and a later one leaves it partly filled.
// The tap may already have received pictures by then.
bool ReadVideo(const std::string& path, VideoFile& file, const PictureTap& tap,
               std::string& error) {
    Reader reader;
    if (int r = avformat_open_input(&reader.format, path.c_str(), nullptr, nullptr); r < 0) {
        error = "cannot open " + path + ": " + AvError(r);
        return false;
    }
    if (avformat_find_stream_info(reader.format, nullptr) < 0) {
        error = "no stream information in " + path;
        return false;
    }
    file = VideoFile{};
    file.container = reader.format->iformat->name;
    for (unsigned i = 0; i < reader.format->nb_streams; ++i) {
        const AVCodecParameters* p = reader.format->streams[i]->codecpar;
        const int index = static_cast<int>(i);
        // The first stream of each kind is used; packets of other streams are skipped in the loop
        // below.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && reader.picture_stream < 0) {
            reader.picture_stream = index;
            file.picture_codec = avcodec_get_name(p->codec_id);
            const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
            file.picture_format = format ? format : "";
            file.width = p->width;
            file.height = p->height;
            const AVRational tb = reader.format->streams[i]->time_base;
            // Rounded to the nearest nanosecond: a time base of 1/1000 gives 1000000, and 1/90000
            // gives 11111.
            file.tick_ns = av_rescale(1'000'000'000, tb.num, tb.den);
            if (!reader.OpenDecoder(index, reader.pictures, error)) return false;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && reader.sound_stream < 0) {
            reader.sound_stream = index;
            file.sound_codec = avcodec_get_name(p->codec_id);
            file.sound_rate_hz = p->sample_rate;
            file.sound_channels = p->ch_layout.nb_channels;
            if (!reader.OpenDecoder(index, reader.sound, error)) return false;
        }
    }
    if (reader.picture_stream < 0 || reader.sound_stream < 0) {
        error = path + " lacks its pictures or its sound";
        return false;
    }
    for (;;) {
        const int r = av_read_frame(reader.format, reader.packet);
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            error = "cannot read " + path + ": " + AvError(r);
            return false;
        }
        bool ok = true;
        if (reader.packet->stream_index == reader.picture_stream) {
            // Every picture packet is counted here, whether or not the tap wants its picture.
            reader.stamps.push_back(reader.packet->pts);
            ok = reader.Decode(reader.pictures, reader.packet, file, tap, error);
        } else if (reader.packet->stream_index == reader.sound_stream) {
            ok = reader.Decode(reader.sound, reader.packet, file, tap, error);
        }
        // The packet is released before the result is checked, since the next read reuses it.
        av_packet_unref(reader.packet);
        if (!ok) return false;
    }
    // Decoders may hold frames back for reordering or delay; without these null packets the last
    // ones would be lost.
    if (!reader.Decode(reader.pictures, nullptr, file, tap, error) ||
        !reader.Decode(reader.sound, nullptr, file, tap, error)) {
        return false;
    }
    // Packets arrive in decoding order, which differs from display order where pictures are
    // reordered: 0, 3, 1, 2 becomes 0, 1, 2, 3.
    std::sort(reader.stamps.begin(), reader.stamps.end());
    file.pts = reader.stamps;
    // The container's duration is already in microseconds (AV_TIME_BASE), unlike the pts values,
    // which are in stream ticks.
    file.duration_us = reader.format->duration;
    return true;
}

}  // namespace video_test
