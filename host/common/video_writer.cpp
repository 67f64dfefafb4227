// The executables' side of the video writer: the video module's table behind a VideoSink.
#include "host/common/video_writer.h"

#include <vector>

#include "host/common/host_module.h"
#include "host/common/video_module.h"

namespace host {

namespace {

// The module's table, opened at the first call; null with why when it cannot be had.
const KitVideoModule* VideoModule(std::string& why) {
    const KitModuleHeader* header =
        OpenHostModule(KIT_VIDEO_MODULE_FILE, kVideoModuleEntry, kVideoModuleAbi, why);
    // The header is the table's first member.
    return reinterpret_cast<const KitVideoModule*>(header);
}

std::string WriterError(const KitVideoModule& module, const KitVideoWriter* writer) {
    const size_t length = module.error(writer, nullptr, 0);
    std::vector<char> text(length + 1, '\0');
    module.error(writer, text.data(), text.size());
    return std::string(text.data(), length);
}

class ModuleVideoSink final : public VideoSink {
public:
    ModuleVideoSink(const KitVideoModule& module, KitVideoWriter* writer)
        : m_module(module), m_writer(writer) {}
    ~ModuleVideoSink() override { m_module.destroy(m_writer); }
    ModuleVideoSink(const ModuleVideoSink&) = delete;
    ModuleVideoSink& operator=(const ModuleVideoSink&) = delete;

    bool AddFrame(const pc::Frame& frame, pc::TimeNs time_ns) override {
        const bool shown = frame.width > 0 && frame.height > 0;
        const KitVideoPicture picture{shown ? frame.pixels.Rgb().data() : nullptr,
                                      shown ? frame.width : 0, shown ? frame.height : 0,
                                      frame.aspect_x, frame.aspect_y};
        return m_module.add_picture(m_writer, &picture, time_ns) != 0;
    }
    bool AddSound(const int16_t* samples, size_t count) override {
        return m_module.add_sound(m_writer, samples, count) != 0;
    }
    bool Close(pc::TimeNs end_ns) override { return m_module.close(m_writer, end_ns) != 0; }
    std::string Error() const override { return WriterError(m_module, m_writer); }

private:
    const KitVideoModule& m_module;
    KitVideoWriter* m_writer;
};

}  // namespace

bool VideoWriterAvailable() {
    std::string why;
    return VideoModule(why) != nullptr;
}

std::string VideoUnavailableReason() {
    std::string why;
    if (VideoModule(why)) return "";
    return "video capture is not available (" + why + ")";
}

std::unique_ptr<VideoSink> OpenVideoWriter(const VideoSettings& settings, std::string& error) {
    std::string why;
    const KitVideoModule* module = VideoModule(why);
    if (!module) {
        error = "cannot record " + settings.file + ": video capture is not available (" + why + ")";
        return nullptr;
    }
    const KitVideoSettings wanted{settings.file.c_str(),
                                  settings.format == VideoFormat::kMkv ? 1 : 0, settings.width,
                                  settings.height, settings.sound_rate_hz};
    KitVideoWriter* writer = module->open(&wanted);
    if (!writer) {
        error = "cannot record " + settings.file + ": out of memory";
        return nullptr;
    }
    error = WriterError(*module, writer);
    if (!error.empty()) {
        module->destroy(writer);
        return nullptr;
    }
    return std::make_unique<ModuleVideoSink>(*module, writer);
}

}  // namespace host
