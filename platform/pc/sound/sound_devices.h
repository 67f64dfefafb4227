// The sound hardware, wired together: the PC speaker on timer channel 2 with the system control
// port 61h, the DMA controller, the Sound Blaster DSP at 220h (IRQ 7, DMA channel 1), the FM
// chip's timers at 388h, and the mixer that turns their output into 48 000 Hz 16-bit mono.
//
// The speaker and the DMA controller are on the main board and always present; the DSP and
// the FM chip are present when the machine has a Sound Blaster (--sound sb). Without the card
// their ports have nothing behind them and read FFh.
//
// Signals: timer channel 2 -> speaker line -> mixer; DSP DAC -> mixer; DSP <-> DMA channel 1
// (the controller lets the DSP catch up before it changes); DSP -> IRQ 7 on the master PIC.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/board/port_bus.h"
#include "platform/pc/board/dma8237.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/mixer.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"

namespace pc {

class Machine;

class SoundDevices {
public:
    static constexpr int kSbIrq = 7;
    static constexpr int kSbDmaChannel = 1;
    // Level of the speaker line when high, on the 16-bit output scale (before its high-pass).
    static constexpr int32_t kSpeakerHighLevel = 16384;

    explicit SoundDevices(Machine& machine);
    ~SoundDevices();
    SoundDevices(const SoundDevices&) = delete;
    SoundDevices& operator=(const SoundDevices&) = delete;

    void Attach(PortBus& bus);
    void Reset();
    // Renders the mixer's output up to the current time and hands it to the host.
    void Flush();

    PcSpeaker& Speaker() { return m_speaker; }
    Dma8237& Dma() { return m_dma; }
    SbDsp* Dsp() { return m_dsp.get(); }   // null without the card
    FmTimers* Fm() { return m_fm.get(); }  // null without the card
    Mixer& Mix() { return m_mixer; }

private:
    // A long stretch without a flush (a test that never syncs) still hands its sound over.
    void FlushIfBehind();

    Machine& m_machine;
    Mixer m_mixer;
    bool m_mix = true;  // whether the host takes the sound
    PcSpeaker m_speaker;
    Dma8237 m_dma;
    std::unique_ptr<SbDsp> m_dsp;
    std::unique_ptr<FmTimers> m_fm;
    std::vector<int16_t> m_out;
};

}  // namespace pc
