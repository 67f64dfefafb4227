// What one frame did, as the inspector saw it: the one model that the window's inspector draws
// and the JSON of --inspect writes (which the web page's panel draws). Nothing here knows SDL or
// a file.
//
// A frame runs from one vertical retrace to the next: the picture handed over at a retrace is
// the one scanned out since the retrace before it. Scan lines are the line counter's: 0 is the
// frame's first displayed line, and the lines after the last frame's retrace began, before line
// 0, are the frame's last ones (retrace start to vertical total - 1) in the counter's order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/inspect/vga_registers.h"
#include "platform/pc/time.h"
#include "platform/pc/vga/vga_beam.h"

namespace host {

using PaletteEntries = std::array<std::array<uint8_t, 3>, 256>;

// A register or palette write of the frame, in the order they came.
struct InspectedWrite {
    enum class Kind : uint8_t { kRegister, kPalette };
    Kind kind = Kind::kRegister;
    VgaUnit unit = VgaUnit::kCrtc;  // kRegister
    uint8_t index = 0;              // the register, or the palette entry
    uint8_t value = 0;              // kRegister: what it holds after the write
    std::array<uint8_t, 3> rgb{};   // kPalette: the entry's red, green and blue after the write
    bool changed = false;           // the write left another value than there was
    pc::TimeNs time_ns = 0;
    int line = 0;       // the scan line the beam was on (0 to the vertical total - 1)
    int beam_line = 0;  // the same counted from line 0 (negative: before it, after the retrace)
};

struct FrameSound {
    static constexpr int kRateHz = 48'000;
    // The mixer's samples of the frame's time: sample n of the run is at n / 48 000 s.
    std::vector<int16_t> samples;
    uint64_t first_sample = 0;  // the run's number of samples[0]
    uint64_t end_sample = 0;    // one past the frame's last
    bool Complete() const { return first_sample + samples.size() >= end_sample; }

    // How often each source changed its level in the frame: the speaker line (timer channel 2
    // through port 61h) and the Sound Blaster's DAC (direct output or DMA). Like the samples,
    // they are complete once the sound after the frame has come (the sources catch up then).
    uint32_t speaker_changes = 0;
    uint32_t dac_changes = 0;

    // The timer's channel 0 (IRQ 0) and channel 2 (the speaker), as programmed.
    int timer0_mode = 0;
    uint32_t timer0_divisor = 0;  // 65536 for a count of 0
    int timer2_mode = 0;
    uint32_t timer2_divisor = 0;
    uint8_t port61 = 0;  // bit 0 gates channel 2, bit 1 lets it reach the speaker

    // The Sound Blaster's DSP, when there is one.
    bool sound_blaster = false;
    bool dsp_speaker_on = false;
    uint8_t dac_byte = 0x80;
    uint8_t time_constant = 0;
    bool dma_active = false;
    bool dma_paused = false;
    bool dma_stalled = false;
    uint32_t dma_bytes_left = 0;  // of the block playing
    int64_t dma_rate_hz = 0;      // bytes a second, from the time constant
    // DMA channel 1 (the DSP's), as it stands at the frame's end.
    uint32_t dma_address = 0;  // linear: the page and the current address
    uint16_t dma_count = 0;    // the current count (bytes left - 1)
    bool dma_masked = true;
    uint8_t dma_mode = 0;

    // Interrupts taken in the frame, by line (0 to 15), and per second over the frames that
    // ended in the last second of machine time.
    std::array<uint32_t, 16> interrupts{};
    std::array<double, 16> interrupts_per_second{};
};

struct FrameBudget {
    pc::TimeNs length_ns = 0;  // the frame's length, retrace to retrace
    // From the frame's start (the retrace) to the program's first wait after it: for the
    // retrace (Input Status 1, 3DAh), the timer's tick count or a key (a wait for a device's
    // busy status is part of the work); the whole frame when it began none.
    pc::TimeNs work_ns = 0;
    bool waited = false;
    // The longest work of the frames that ended in the last second of machine time, and that
    // frame's length.
    pc::TimeNs longest_work_ns = 0;
    pc::TimeNs longest_length_ns = 0;
};

struct FrameInspection {
    std::string program;
    uint64_t number = 0;  // as pc::Frame::number: 1 for the frame that ends at the first retrace
    pc::TimeNs start_ns = 0;  // the retrace it began with
    pc::TimeNs end_ns = 0;    // the retrace it ended with
    int width = 0;            // the picture
    int height = 0;
    bool resyncing = false;  // shown black: the display's timing changed during it
    bool whole = true;       // watched from its start (false for the first, when the
                             // inspector began in the middle of it)
    pc::VgaTiming timing;    // at its end

    VgaRegisters start;  // the registers at the frame's start and end
    VgaRegisters end;
    std::vector<uint32_t> register_writes;  // by AllRegisters()'s order
    std::vector<bool> register_changed;     // a write changed it, or it differs at the end
    std::array<bool, static_cast<size_t>(VgaField::kCount)> field_changed{};
    // The start address and byte panning that the frame shows (latched at its start).
    uint16_t display_start = 0;
    int display_byte_panning = 0;

    PaletteEntries palette_start{};
    PaletteEntries palette_end{};
    std::array<uint16_t, 256> palette_writes{};  // writes of each entry
    std::array<bool, 256> palette_changed{};     // a write changed it, or it differs at the end

    // Every register and palette write, in order; past kMaxWrites the rest are counted only.
    static constexpr size_t kMaxWrites = size_t{1} << 16;
    std::vector<InspectedWrite> writes;
    uint64_t writes_left_out = 0;

    // The 256 KB of video memory at the frame's end as the VGA keeps it: four bytes per plane
    // offset, plane 0 first.
    std::vector<uint8_t> video_memory;
    uint8_t Plane(int plane, uint32_t offset) const {
        return video_memory[(offset & 0xffff) * 4 + static_cast<uint32_t>(plane)];
    }

    FrameSound sound;
    FrameBudget budget;
};

// The scan line at which the frame's split starts its lower window (the line after the line
// compare's), from the line compare in force as the beam passed each line; -1 when there is
// none within the displayed lines.
int SplitLine(const FrameInspection& frame);
// Whether a scan line lies in the vertical retrace.
bool InRetrace(const pc::VgaTiming& timing, int line);
// What played in the frame: "speaker", "DSP direct", "DSP DMA", joined by ", "; "silent" for
// none.
std::string SoundSources(const FrameSound& sound);

}  // namespace host
