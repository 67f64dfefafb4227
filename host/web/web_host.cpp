#include "host/web/web_host.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "host/common/options.h"
#include "host/common/run_session.h"
#include "host/web/key_codes.h"
#include "host/web/page_watch.h"
#include "host/web/web_pacer.h"
#include "platform/pc/machine.h"

// The worker's side (Module.kitPage in web/machine_worker.js), which passes each call on to the
// page: frames and text as messages, keys and sound through rings in shared memory. Views into
// the module's memory are valid only during the call.
EM_JS(int, kit_page_can_present, (), { return Module.kitPage.canPresent() ? 1 : 0; });
EM_JS(void, kit_page_present, (const uint8_t* rgba, int width, int height, double number), {
    Module.kitPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, number);
});
EM_JS(int, kit_page_frame_wanted, (double number),
      { return Module.kitPage.frameWanted(number) ? 1 : 0; });
EM_JS(void, kit_page_capture, (const uint8_t* rgba, int width, int height, double number), {
    Module.kitPage.capture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, number);
});
EM_JS(void, kit_page_audio, (const int16_t* samples, int count),
      { Module.kitPage.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(double, kit_page_audio_queued_ms, (), { return Module.kitPage.audioQueuedMs(); });
EM_JS(int, kit_page_next_key, (char* code, int size, double machine_ms), {
    var key = Module.kitPage.nextKey(machine_ms);
    if (!key) return 0;
    stringToUTF8(key.code, code, size);
    return key.kind;
});
EM_JS(int, kit_page_stop_requested, (), { return Module.kitPage.stopRequested() ? 1 : 0; });
EM_JS(void, kit_page_text, (const char* utf8, int bytes),
      { Module.kitPage.text(UTF8ToString(utf8, bytes)); });
EM_JS(int, kit_page_trace_keys, (), { return Module.kitPage.traceKeys() ? 1 : 0; });
EM_JS(int, kit_page_flat_out, (), { return Module.kitPage.flatOut() ? 1 : 0; });
EM_JS(void, kit_page_scan_codes, (const uint8_t* bytes, int count),
      { Module.kitPage.scanCodes(HEAPU8.slice(bytes, bytes + count)); });
EM_JS(void, kit_page_burst,
      (double machine_ms, double frame, double busy_ms, double present_ms, double cut_bursts,
       double audio_resyncs),
      { Module.kitPage.burst(machine_ms, frame, busy_ms, present_ms, cut_bursts, audio_resyncs); });
// Waits until the page's next animation frame (or its stop); returns that frame's time (ms, the
// clock of emscripten_get_now). In a run flat out it returns at once, with the time now.
EM_JS(double, kit_page_next_frame, (), { return Module.kitPage.nextFrame(); });

namespace host::web {

namespace {

constexpr uint8_t kKeyboardIrq = 1;
constexpr uint16_t kKeyboardDataPort = 0x60;

// The page's key events (kit_page_next_key's kinds), and its key recording's start (the code is
// the script's file name) and stop, in order with them.
enum KeyEventKind {
    kNoKeyEvent = 0,
    kKeyDown = 1,
    kKeyUp = 2,
    kReleaseAll = 3,
    kStartKeyRecording = 4,
    kStopKeyRecording = 5,
};

pc::TimeNs WallNs() { return static_cast<pc::TimeNs>(emscripten_get_now() * 1e6); }

// A frame as the canvas takes it: bytes R, G, B, A (WebAssembly is little-endian).
void ToRgba(const pc::Frame& frame, std::vector<uint32_t>& out) {
    const std::span<const uint32_t> in = frame.pixels.Rgb();  // the frame's colours, converted once
    const size_t count = in.size();
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = in[i];
        out[i] = 0xff000000u | (p & 0x00ff00u) | (p >> 16 & 0xffu) | (p & 0xffu) << 16;
    }
}

const uint8_t* Bytes(const std::vector<uint32_t>& pixels) {
    return reinterpret_cast<const uint8_t*>(pixels.data());
}

class PageView : public RunView {
public:
    void Bind(RunSession& session, PageWatch& watch) {
        pc::Machine& machine = session.Machine();
        m_session = &session;
        m_machine = &machine;
        m_watch = &watch;
        m_router.emplace(machine.Keyboard());
        m_flat_out = kit_page_flat_out() != 0;
        StartBurst(m_machine->Now(), WallNs());
    }

    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return true; }

    void OnFrame(const pc::Frame& frame) override {
        m_new_frame = true;
        m_frames = frame.number;
        if (kit_page_frame_wanted(static_cast<double>(frame.number))) {
            ToRgba(frame, m_rgba);
            kit_page_capture(Bytes(m_rgba), frame.width, frame.height,
                             static_cast<double>(frame.number));
        }
        if (m_flat_out || m_pacer.EndsWithFrame(frame.time_ns, WallNs())) NextBurst(frame.time_ns);
    }

    void OnAudio(const int16_t* samples, size_t count) override {
        // Sound made while the page takes none (before its first click or key) is not kept: it
        // would only delay what follows.
        if (m_audio_playing) m_audio.insert(m_audio.end(), samples, samples + count);
    }

    void OnKey(const TimedKey& key) override {
        if (m_watch) m_watch->OnKey(key);
    }

    void OnText(std::string_view utf8) override {
        kit_page_text(utf8.data(), static_cast<int>(utf8.size()));
    }

    void OnSync(pc::TimeNs now_ns) override {
        // The keys typed since the last burst go in at its first sync, as the window host's go
        // in at syncs.
        if (m_keys_waiting) {
            m_keys_waiting = false;
            TakeKeys(now_ns);
        }
        if (m_trace_keys) CollectScanCodes();
        m_watch->SendInspection(false);
        // Flat out, a burst ends with a frame, or at a sync once it has used its wall time.
        const bool done = m_flat_out ? WallNs() - m_burst_start_ns >= WebPacer::kMaxBurstWallNs
                                     : m_pacer.BurstDone(now_ns, WallNs());
        if (done) NextBurst(now_ns);
    }

    // What is left when the run has ended: the last frame (even while the page has not taken
    // the one before) and sound.
    void Finish() {
        if (!m_machine) return;
        EndBurst(m_machine->Now(), true);
        m_watch->Finish();
    }

private:
    // Ends the burst: the newest frame goes to the page and the sound to its ring, then the
    // machine waits for the page's next animation frame, when the next burst starts (flat out,
    // it starts at once).
    void NextBurst(pc::TimeNs now_ns) {
        EndBurst(now_ns);
        const double display_ms = kit_page_next_frame();
        if (kit_page_stop_requested()) throw pc::PowerOff{};
        StartBurst(now_ns, static_cast<pc::TimeNs>(display_ms * 1e6));
    }

    void StartBurst(pc::TimeNs now_ns, pc::TimeNs display_ns) {
        // -2: the page takes no sound; -1: it takes it but its clock cannot pace.
        const double queued_ms = kit_page_audio_queued_ms();
        m_audio_playing = queued_ms > -1.5;
        std::optional<pc::TimeNs> queued_ns;
        if (queued_ms >= 0) queued_ns = static_cast<pc::TimeNs>(queued_ms * 1e6);
        m_burst_start_ns = WallNs();
        m_pacer.StartBurst(now_ns, display_ns, m_burst_start_ns, queued_ns);
        m_keys_waiting = true;
        m_watch->FollowPanel();
        const bool trace = kit_page_trace_keys() != 0;
        if (trace != m_trace_keys) {
            m_trace_keys = trace;
            m_machine->EnableTrace(trace, false);
            m_machine->ClearTrace();
            m_after_keyboard_irq = false;
        }
    }

    void EndBurst(pc::TimeNs now_ns, bool last = false) {
        const pc::TimeNs busy_end_ns = WallNs();
        // While the page has not yet taken the last frame posted, the newest waits for a later
        // burst's end: frames never pile up in a page that falls behind.
        if (m_new_frame && (last || kit_page_can_present())) {
            const pc::Frame& frame = m_session->DisplayedFrame();
            ToRgba(frame, m_rgba);
            kit_page_present(Bytes(m_rgba), frame.width, frame.height,
                             static_cast<double>(frame.number));
            m_new_frame = false;
            m_watch->FramePosted(frame.number);
        }
        if (!m_audio.empty()) {
            kit_page_audio(m_audio.data(), static_cast<int>(m_audio.size()));
            m_audio.clear();
        }
        const pc::TimeNs end_ns = WallNs();
        kit_page_burst(static_cast<double>(now_ns) / 1e6, static_cast<double>(m_frames),
                       static_cast<double>(busy_end_ns - m_burst_start_ns) / 1e6,
                       static_cast<double>(end_ns - busy_end_ns) / 1e6,
                       static_cast<double>(m_pacer.GetStats().cut_bursts),
                       static_cast<double>(m_pacer.GetStats().audio_resyncs));
    }

    // The page's key events since the last burst, at the machine's time now.
    void TakeKeys(pc::TimeNs now_ns) {
        char code[32];
        for (;;) {
            const int kind =
                kit_page_next_key(code, sizeof code, static_cast<double>(now_ns) / 1e6);
            switch (kind) {
                case kNoKeyEvent:
                    return;
                case kReleaseAll:
                    m_router->ReleaseAll();
                    break;
                case kStartKeyRecording:
                    m_watch->StartKeyRecording(code);
                    break;
                case kStopKeyRecording:
                    m_watch->StopKeyRecording(false);
                    break;
                default:
                    m_router->OnKey(code, kind == kKeyDown);
                    break;
            }
        }
    }

    // The bytes that reached the machine from the keyboard: each keyboard interrupt's handler
    // reads the byte from port 60h; the first read after the interrupt is the byte.
    void CollectScanCodes() {
        std::vector<uint8_t> bytes;
        for (const pc::BusEvent& event : m_machine->Trace()) {
            if (event.kind == pc::BusEvent::Kind::kInterrupt) {
                if (event.value == kKeyboardIrq) m_after_keyboard_irq = true;
            } else if (event.kind == pc::BusEvent::Kind::kPortRead && m_after_keyboard_irq &&
                       event.address == kKeyboardDataPort) {
                bytes.push_back(static_cast<uint8_t>(event.value));
                m_after_keyboard_irq = false;
            }
        }
        m_machine->ClearTrace();
        if (!bytes.empty()) kit_page_scan_codes(bytes.data(), static_cast<int>(bytes.size()));
    }

    RunSession* m_session = nullptr;
    pc::Machine* m_machine = nullptr;
    PageWatch* m_watch = nullptr;
    std::optional<WebKeyRouter> m_router;
    WebPacer m_pacer;
    bool m_flat_out = false;  // the page's test hook: bursts of one frame, without waiting
    bool m_new_frame = false;
    uint64_t m_frames = 0;
    std::vector<uint32_t> m_rgba;
    std::vector<int16_t> m_audio;
    bool m_audio_playing = false;
    pc::TimeNs m_burst_start_ns = 0;
    bool m_keys_waiting = false;
    bool m_trace_keys = false;
    bool m_after_keyboard_irq = false;
};

// Splits the command line at its line breaks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The options that ask for what a page has not: files and a window of its own.
std::string RefusedOption(const HostOptions& options) {
    if (options.headless) return "--headless";
    if (!options.screenshots.empty()) return "--screenshot (the page's PNG button saves one)";
    if (!options.wav_file.empty()) return "--wav";
    if (options.scale != 0) return "--scale (the picture fills the page's frame)";
    if (options.fullscreen) return "--fullscreen (the page's fullscreen button)";
    return "";
}

}  // namespace

int RunInPage(const std::vector<const ProgramInfo*>& programs, const std::string& name,
              const std::string& command_line) {
    const ProgramInfo* program = nullptr;
    for (const ProgramInfo* p : programs) {
        if (name == p->name) program = p;
    }
    if (!program) {
        std::fprintf(stderr, "no program named '%s' in the page\n", name.c_str());
        return 2;
    }
    std::vector<std::string> words = Lines(command_line);
    words.insert(words.begin(), program->name);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    HostOptions options;
    std::string error;
    if (!ParseOptions(static_cast<int>(words.size()), argv.data(), options, error)) {
        std::fprintf(stderr, "%s: %s\n", program->name, error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText(*program).c_str(), stdout);
        return 0;
    }
    if (const std::string refused = RefusedOption(options); !refused.empty()) {
        std::fprintf(stderr, "%s: %s does not apply in the page\n", program->name, refused.c_str());
        return 2;
    }
    // The data files are packed with the module under /data; /files is the DOS current
    // directory, with SKIMMER's text. The page puts the visitor's file in a folder of its own and
    // names it to SKIMMER by its path, so that it is never looked up as a data file.
    options.machine.data_dir = "/data";
    options.machine.current_dir = "/files";

    PageView view;
    RunSession session(*program, options, view, WebPacer::kSyncPeriodNs);
    PageWatch watch(program->name, options, session);
    view.Bind(session, watch);
    const int status = session.Run();
    view.Finish();
    session.Finish(false);
    return status;
}

}  // namespace host::web
