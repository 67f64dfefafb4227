#include "host/headless/headless_host.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/run_setup.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"

namespace host {

namespace {

constexpr pc::TimeNs kAudioFlushNs = 10'000'000;

class HeadlessHooks : public pc::HostHooks {
public:
    HeadlessHooks(const HostOptions& options, std::string* text) : m_options(options), m_text(text) {
        m_taken.assign(options.screenshots.size(), false);
        m_owed = options.screenshots.size();
    }

    void Bind(pc::Machine& machine, KeyScript& keys) {
        m_machine = &machine;
        m_keys = &keys;
        for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
            const Screenshot& shot = m_options.screenshots[i];
            if (shot.when.is_frame) continue;
            machine.Events().Schedule(shot.when.time_ns, [this, i] { Take(i, m_machine->Video().LastFrame()); });
        }
    }

    void OnFrame(const pc::Frame& frame) override {
        for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
            const Screenshot& shot = m_options.screenshots[i];
            if (shot.when.is_frame && shot.when.frame == frame.number) Take(i, frame);
        }
        m_keys->OnFrame(frame.number);
        if (m_options.frames && frame.number >= *m_options.frames) throw pc::PowerOff{};
    }

    void OnAudio(const int16_t* samples, size_t count) override {
        if (!m_options.wav_file.empty()) m_audio.insert(m_audio.end(), samples, samples + count);
    }

    // Pictures are needed while a screenshot is still owed: then every frame is drawn, so that
    // whichever frame is on the display at the screenshot's moment (or at the run's end) is
    // there. After the last screenshot, or in a run without any, nothing is drawn.
    bool WantsFramePicture(uint64_t) override { return m_owed > 0; }
    bool WantsAudio() override { return !m_options.wav_file.empty(); }

    void OnText(std::string_view utf8) override {
        if (m_text) {
            m_text->append(utf8);
            return;
        }
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }

    // Outputs still owed when the run ended: screenshots of moments the run never reached show
    // the last frame; the WAV is written whole.
    bool Finish() {
        bool ok = m_ok;
        for (size_t i = 0; i < m_taken.size(); ++i) {
            if (m_taken[i]) continue;
            std::fprintf(stderr, "note: the run ended before the moment of %s; it shows the last frame\n",
                         m_options.screenshots[i].file.c_str());
            Take(i, m_machine->Video().LastFrame());
            ok = ok && m_ok;
        }
        if (!m_options.wav_file.empty()) {
            std::string error;
            if (!WriteWav(m_options.wav_file, m_audio, 48000, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                ok = false;
            }
        }
        return ok;
    }

private:
    void Take(size_t index, const pc::Frame& frame) {
        if (m_taken[index]) return;
        m_taken[index] = true;
        --m_owed;
        std::string error;
        if (!WritePng(m_options.screenshots[index].file, frame, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            m_ok = false;
        }
    }

    const HostOptions& m_options;
    std::string* m_text;
    pc::Machine* m_machine = nullptr;
    KeyScript* m_keys = nullptr;
    std::vector<bool> m_taken;
    size_t m_owed = 0;  // screenshots not yet taken
    std::vector<int16_t> m_audio;
    bool m_ok = true;
};

}  // namespace

int RunHeadless(const ProgramInfo& program, const HostOptions& options) {
    return RunHeadless(program, options, HeadlessObserver{});
}

int RunHeadless(const ProgramInfo& program, const HostOptions& options,
                const HeadlessObserver& observer) {
    HostOptions run_options = options;
    run_options.headless = true;
    HeadlessHooks hooks(run_options, observer.text);
    pc::Machine machine(MakeMachineConfig(program, run_options), &hooks);
    KeyScript keys(machine, run_options.keys);
    hooks.Bind(machine, keys);
    machine.SetSyncPeriod(kAudioFlushNs);
    if (run_options.seconds) {
        machine.SchedulePowerOff(static_cast<pc::TimeNs>(*run_options.seconds * 1e9 + 0.5));
    }
    if (observer.on_start) observer.on_start(machine);
    int status = 0;
    if (!run_options.frames || *run_options.frames > 0) status = machine.Run(program.main);
    if (observer.on_end) observer.on_end(machine, status);
    // An output that could not be written fails a run that would otherwise have succeeded.
    if (!hooks.Finish() && status == 0) return 1;
    return status;
}

}  // namespace host
