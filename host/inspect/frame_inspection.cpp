#include "host/inspect/frame_inspection.h"

namespace host {

int SplitLine(const FrameInspection& frame) {
    VgaRegisters shadow = frame.start;
    size_t next = 0;
    for (int line = 0; line < frame.timing.display_lines; ++line) {
        // The display compares the line counter at the start of each line, with the line
        // compare that the writes before then left.
        for (; next < frame.writes.size() && frame.writes[next].beam_line < line; ++next) {
            const InspectedWrite& write = frame.writes[next];
            if (write.kind != InspectedWrite::Kind::kRegister) continue;
            if (uint8_t* r = shadow.Find(write.unit, write.index)) *r = write.value;
        }
        if (FieldValue(VgaField::kLineCompare, shadow) == line) {
            return line + 1 < frame.timing.display_lines ? line + 1 : -1;
        }
    }
    return -1;
}

bool InRetrace(const pc::VgaTiming& timing, int line) {
    return line >= timing.retrace_start && line < timing.retrace_end;
}

std::string SoundSources(const FrameSound& sound) {
    std::string sources;
    const auto add = [&sources](const char* source) {
        sources += (sources.empty() ? "" : ", ") + std::string(source);
    };
    if (sound.speaker_changes > 0) add("speaker");
    if (sound.dac_changes > 0) add(sound.dma_active ? "DSP DMA" : "DSP direct");
    return sources.empty() ? "silent" : sources;
}

}  // namespace host
