#include "host/headless/headless_host.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "host/common/run_outputs.h"
#include "host/common/run_setup.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"

namespace host {

namespace {

constexpr pc::TimeNs kAudioFlushNs = 10'000'000;

class HeadlessHooks : public pc::HostHooks {
public:
    HeadlessHooks(const HostOptions& options, std::string* text) : m_outputs(options), m_text(text) {}

    void Bind(pc::Machine& machine, KeyScript& keys) { m_outputs.Bind(machine, keys); }
    void OnFrame(const pc::Frame& frame) override { m_outputs.OnFrame(frame); }
    void OnAudio(const int16_t* samples, size_t count) override { m_outputs.OnAudio(samples, count); }

    // Pictures are needed while a screenshot is still owed: then every frame is drawn, so that
    // whichever frame is on the display at the screenshot's moment (or at the run's end) is
    // there. After the last screenshot, or in a run without any, nothing is drawn.
    bool WantsFramePicture(uint64_t) override { return m_outputs.Owed() > 0; }
    bool WantsAudio() override { return m_outputs.WantsWav(); }

    void OnText(std::string_view utf8) override {
        if (m_text) {
            m_text->append(utf8);
            return;
        }
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }

    bool Finish() { return m_outputs.Finish(true); }

private:
    RunOutputs m_outputs;
    std::string* m_text;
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
