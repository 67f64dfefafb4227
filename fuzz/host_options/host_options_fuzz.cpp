// The host's command line and key scripts on any text. The input is the argument list, the
// arguments separated by NUL bytes; the whole input is also taken as one --keys script and as
// the text of a key script file. A refusal is one line; what is accepted holds only what the
// options allow, and a moment written back as a recording writes it is read as the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/common/options.h"
#include "host/common/sound_file.h"
#include "host/common/video_sink.h"

namespace {

void CheckRefusal(bool ok, const std::string& error) {
    if (ok) return;
    fuzz::Require(!error.empty(), "a refusal says why");
    fuzz::Require(error.find('\n') == std::string::npos, "a refusal is one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args = {"fuzz"};
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    host::HostOptions options;
    std::string error;
    const bool ok = host::ParseOptions(static_cast<int>(args.size()), argv.data(), options, error);
    CheckRefusal(ok, error);
    if (ok) {
        for (const host::KeyAction& key : options.keys) {
            fuzz::Require(!key.when.is_frame || key.when.frame >= 1, "frames count from 1");
        }
        for (const host::InspectionOutput& inspection : options.inspections) {
            fuzz::Require(!inspection.file.empty(), "an inspection names its file");
            fuzz::Require(!inspection.when.is_frame || inspection.when.frame >= 1,
                          "frames count from 1");
        }
        for (const host::Screenshot& shot : options.screenshots) {
            fuzz::Require(!shot.file.empty(), "a screenshot names its file");
            fuzz::Require(!shot.when.is_frame || shot.when.frame >= 1, "frames count from 1");
        }
        fuzz::Require(options.wav_file.empty() || host::SoundFormatForName(options.wav_file),
                      "the sound file is a .wav or a .flac");
        fuzz::Require(options.video_file.empty() || host::VideoFormatForName(options.video_file),
                      "the video is a .mp4 or a .mkv");
        fuzz::Require(options.video_width >= host::kMinVideoSide &&
                          options.video_width <= host::kMaxVideoWidth &&
                          options.video_height >= host::kMinVideoSide &&
                          options.video_height <= host::kMaxVideoHeight &&
                          options.video_width % 2 == 0 && options.video_height % 2 == 0,
                      "the video's size is even and within its limits");
        fuzz::Require(options.scale >= 0 && options.scale <= 16, "the scale is 1 to 16");
        fuzz::Require(options.speed_log2 >= -3 && options.speed_log2 <= 3, "the speed is 1/8 to 8");
        fuzz::Require(options.machine.heap_bytes <= pc::kMaxHeapBytes, "the heap fits");
    }

    std::vector<host::KeyAction> actions;
    error.clear();
    CheckRefusal(host::ParseKeyScript(text, actions, error), error);
    actions.clear();
    error.clear();
    CheckRefusal(host::ParseKeyScriptText(text, "fuzz.keys", actions, error), error);
    for (const host::KeyAction& action : actions) {
        if (action.when.is_frame) continue;
        host::When again;
        fuzz::Require(host::ParseWhen(host::ExactSeconds(action.when.time_ns), again) &&
                          again.time_ns == action.when.time_ns,
                      "a moment written back is read as the same nanosecond");
    }
    return 0;
}
