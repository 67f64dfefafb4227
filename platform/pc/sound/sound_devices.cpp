/*
 * Builds the sound hardware, connects its parts with callbacks and passes the mixed result to the
 * host. Level changes reach the mixer stamped with their own time, so the speaker and the DSP may
 * lag behind the machine and be caught up later. Flush does that for both before it renders, and
 * FlushIfBehind limits how much unrendered sound can pile up.
 */
#include "platform/pc/sound/sound_devices.h"

#include "platform/pc/machine.h"
#include "platform/pc/board/pit8254.h"

namespace pc {

namespace {
constexpr TimeNs kMaxUnflushedNs = kNsPerSecond;
constexpr uint16_t kSbFmMirrorOffset = 0x08;
}  // namespace

SoundDevices::SoundDevices(Machine& machine)
    : m_machine(machine),
      m_speaker(machine,
                [this](TimeNs at_ns, bool high) {
                    if (m_mix) m_mixer.SetLevel(Mixer::Source::kSpeaker, at_ns, high ? kSpeakerHighLevel : 0);
                }),
      m_dma(machine) {
    m_machine.Pit().SetChannel2Observer([this](TimeNs now_ns) {
        m_speaker.SyncTo(now_ns);
        FlushIfBehind();
    });
    if (m_machine.Config().sound_blaster) {
        SbDsp::Wiring wiring;
        wiring.raise_irq = [this] {
            m_machine.Pics().Request(kSbIrq);
            FlushIfBehind();
        };
        wiring.dac_out = [this](TimeNs at_ns, int32_t level) {
            if (m_mix) m_mixer.SetLevel(Mixer::Source::kDac, at_ns, level);
        };
        wiring.dma = &m_dma;
        wiring.dma_channel = kSbDmaChannel;
        m_dsp = std::make_unique<SbDsp>(machine, std::move(wiring));
        m_fm = std::make_unique<FmTimers>(machine);
        // m_dsp is set just above, so neither callback tests it for null.
        m_dma.SetObservers([this] { m_dsp->SyncTo(m_machine.Now()); },
                           [this] { m_dsp->OnDmaChanged(); });
    }
}

// The timer's callback holds this, so it has to go before the object does.
SoundDevices::~SoundDevices() { m_machine.Pit().SetChannel2Observer(nullptr); }

void SoundDevices::Attach(PortBus& bus) {
    m_speaker.Attach(bus);
    m_dma.Attach(bus);
    if (m_dsp) m_dsp->Attach(bus, kSbDefaultBase);
    if (m_fm) m_fm->Attach(bus, kSbDefaultBase + kSbFmMirrorOffset);
}

void SoundDevices::Reset() {
    // A host that takes no sound (a headless run without a WAV) gets none mixed.
    m_mix = m_machine.Host().WantsAudio();
    // m_mix is settled first because the level callbacks test it, and a device's reset may report
    // a level.
    m_mixer.Reset(m_machine.Now());
    m_speaker.Reset();
    m_dma.Reset();
    if (m_dsp) m_dsp->Reset();
    if (m_fm) m_fm->Reset();
}

void SoundDevices::Flush() {
    const TimeNs now = m_machine.Now();
    m_speaker.SyncTo(now);
    if (m_dsp) m_dsp->SyncTo(now);
    // The devices are synced even when nothing is mixed, since the DSP's DMA transfer moves on
    // with them.
    if (!m_mix) return;
    m_mixer.Render(now, m_out);
    if (!m_out.empty()) m_machine.Host().OnAudio(m_out.data(), m_out.size());
    m_out.clear();
}

void SoundDevices::FlushIfBehind() {
    if (m_mix && m_machine.Now() - m_mixer.RenderedNs() > kMaxUnflushedNs) Flush();
}

}  // namespace pc
