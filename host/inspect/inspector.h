// The inspector: watches a machine through its tap (pc::MachineTap) and makes a FrameInspection
// of every frame it ends. It only looks: the machine's times, state and outputs are the same
// with it attached as without, and detached it costs the machine nothing.
//
// The host hands it each finished frame (OnFrame, before anything else looks at the frame) and
// the mixer's samples as they come (OnAudio, the machine's own, before the run's fade at its
// end). The sound of a frame comes after the frame, at the next hand-over of the sound: until
// then the last frame's sound is not complete (FrameSound::Complete).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/inspect/frame_inspection.h"
#include "platform/pc/machine.h"

namespace host {

// Its owner detaches it before the machine it watches goes (the destructor detaches it too, for
// a machine that outlives it).
class Inspector : public pc::MachineTap {
public:
    explicit Inspector(std::string program) : m_program(std::move(program)) {}
    ~Inspector() override { Detach(); }
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Starts watching: the frame in progress is the first, watched from now on.
    void Attach(pc::Machine& machine);
    void Detach();
    bool Attached() const { return m_machine != nullptr; }

    void OnFrame(const pc::Frame& frame);
    // Every sample of the run, attached or not (so that the inspector knows each one's time).
    void OnAudio(const int16_t* samples, size_t count);

    // The last frame that ended (none before the first: HasFrame).
    bool HasFrame() const { return m_last.number != 0; }
    const FrameInspection& Last() const { return m_last; }

    // pc::MachineTap
    void OnRegisterWrite(VgaUnit unit, uint8_t index, uint8_t value, const Moment& at) override;
    void OnPaletteWrite(uint8_t entry, const std::array<uint8_t, 3>& rgb,
                        const Moment& at) override;
    void OnInterrupt(int irq, pc::TimeNs time_ns) override;
    void OnWaitBegin(WaitKind kind, uint32_t where, pc::TimeNs time_ns) override;
    void OnSoundLevel(pc::Mixer::Source source, pc::TimeNs at_ns) override;

private:
    // The frame in progress begins at start_ns.
    void Begin(pc::TimeNs start_ns, bool whole);
    void Note(InspectedWrite write, const Moment& at);
    void TakeSound(FrameInspection& frame) const;
    void TakeDevices(FrameSound& sound) const;
    void TakeHistory(FrameInspection& frame);

    std::string m_program;
    pc::Machine* m_machine = nullptr;
    FrameInspection m_current;
    FrameInspection m_last;
    VgaRegisters m_shadow;  // the registers as the writes so far left them
    PaletteEntries m_shadow_palette{};
    uint16_t m_next_display_start = 0;  // latched at the last retrace, for the frame after it
    int m_next_byte_panning = 0;

    // The newest samples of the run (at most kKeptSamples), the first of them the run's
    // m_kept_first.
    static constexpr size_t kKeptSamples = 2 * FrameSound::kRateHz;
    std::deque<int16_t> m_kept;
    uint64_t m_kept_first = 0;
    uint64_t m_samples_total = 0;  // the run's samples so far

    // The frames that ended in the last second: their ends, work and interrupts.
    struct Past {
        pc::TimeNs end_ns;
        pc::TimeNs length_ns;
        pc::TimeNs work_ns;
        std::array<uint32_t, 16> interrupts;
    };
    std::deque<Past> m_past;
};

}  // namespace host
