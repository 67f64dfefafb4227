// The video module (zephyria-video.so): the video files of the hosts that record (headless and
// window), written with FFmpeg's libraries, behind the plain table of host/common/video_module.h.
// Only this module links FFmpeg, and a run opens it only when it records (host::OpenVideoWriter),
// so that the executables start without loading FFmpeg's libraries. The writer is a
// VideoPipeline (video_pipeline.h): the machine's copies of the frames and the sound, the
// sharp scaling and colour conversion of the pictures (video_pictures.h) and the encoders and
// the container (video_encoder.h), each stage on a thread of its own, joined by bounded
// channels (channel.h). The encoders are looked up when a file is begun: one that this FFmpeg
// lacks is named in the message.

#include "host/common/video_module.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "host/common/file_names.h"
#include "host/module_key.h"
#include "host/video/video_pipeline.h"

// ---- the module's table ----------------------------------------------------------------------

// A writer as the executables hold it: the FFmpeg writer while its file is being written, or the
// message of a file that could not be begun.
struct KitVideoWriter {
    std::unique_ptr<host::VideoPipeline> writer;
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
        w->writer = std::make_unique<host::VideoPipeline>(settings);
        bool opened = false;
        try {
            opened = w->writer->Open();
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
    return Guarded(w, [&](host::VideoPipeline& v) { return v.AddFrame(*picture, time_ns); });
}

int AddSound(KitVideoWriter* w, const int16_t* samples, size_t count) {
    return Guarded(w, [&](host::VideoPipeline& v) { return v.AddSound(samples, count); });
}

int CloseWriter(KitVideoWriter* w, int64_t end_ns) {
    return Guarded(w, [&](host::VideoPipeline& v) { return v.Close(end_ns); });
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
