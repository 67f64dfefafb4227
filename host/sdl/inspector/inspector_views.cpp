/*
 * Turns one FrameInspection into Dear ImGui widgets and draw-list shapes, built afresh on each
 * redraw. The free functions keep nothing between calls: they read the inspection, count what they
 * need in locals and draw at the current ImGui cursor. Only MemoryView holds state, the textures
 * of the video memory, which it fills again when the frame number changes and which have to be let
 * go before their renderer is. Palette entries are stored as 6-bit components and pass through one
 * scaling on their way to a swatch or a texture.
 */
#include "host/sdl/inspector/inspector_views.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/inspect/memory_picture.h"

namespace host {

namespace {

constexpr ImU32 kWrittenColour = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kMarkDark = IM_COL32(0, 0, 0, 255);
// The mark on the time budget bar. Rows of changed values do not use it: MarkRow has a darker
// shade that text stays readable on.
constexpr ImU32 kChangedColour = IM_COL32(255, 214, 0, 255);
constexpr ImU32 kRegisterTick = IM_COL32(80, 220, 120, 255);
constexpr ImU32 kPaletteTick = IM_COL32(235, 90, 235, 255);
// This colour and the two window colours below are named in the texts of the views (orange,
// yellow, green), so a change here needs the words changed too.
constexpr ImU32 kSplitColour = IM_COL32(255, 140, 0, 255);
constexpr ImU32 kUpperWindowColour = IM_COL32(255, 214, 0, 255);
constexpr ImU32 kLowerWindowColour = IM_COL32(80, 220, 120, 255);
const ImVec4 kChangedText{1.0f, 0.84f, 0.0f, 1.0f};

// Adding 31, about half the divisor, rounds to the nearest step: 0 gives 0, 32 gives 8191 / 63 =
// 130, and 63 gives 255. The component must not exceed 63; 64 would already give 259, more than a
// colour byte holds.
uint32_t Intensity(uint8_t c) { return (uint32_t{c} * 255 + 31) / 63; }

// Packed in ImGui's own channel order for draw lists. ShownColour packs for SDL textures instead,
// so the two results are not interchangeable.
ImU32 SwatchColour(const std::array<uint8_t, 3>& e) {
    return IM_COL32(Intensity(e[0]), Intensity(e[1]), Intensity(e[2]), 255);
}

double Ms(pc::TimeNs ns) { return static_cast<double>(ns) / 1e6; }

// A table's row drawn in the colour of a change.
void MarkRow(bool changed) {
    // This replaces the striping that ImGuiTableFlags_RowBg gives the row. It acts on the current
    // row, so it has to follow TableNextRow.
    if (changed) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(90, 70, 0, 255));
}

// The retrace is tested first, because its lines would otherwise be reported as merely blanked.
// The bands of DrawScanLinesView choose their colour in the same order.
const char* LineKind(const pc::VgaTiming& timing, int line) {
    if (InRetrace(timing, line)) return "vertical retrace";
    return line < timing.display_lines ? "displayed" : "blanked";
}

}  // namespace

// Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, as the RGB888 textures below
// expect: {63, 32, 0} becomes FF8200h.
uint32_t ShownColour(const std::array<uint8_t, 3>& e) {
    return Intensity(e[0]) << 16 | Intensity(e[1]) << 8 | Intensity(e[2]);
}

void DrawFrameHeader(const FrameInspection& f) {
    // At least 1, as both the refresh rate and the bar divide by it. A length of 20,000,000 ns
    // reads as 50.00 Hz, and 5,000,000 ns of work then fills a quarter of the bar.
    const pc::TimeNs length = std::max<pc::TimeNs>(f.budget.length_ns, 1);
    ImGui::Text("Frame %llu at %.3f s: %d x %d, %.2f Hz", static_cast<unsigned long long>(f.number),
                static_cast<double>(f.end_ns) / 1e9, f.width, f.height,
                1e9 / static_cast<double>(length));
    if (f.resyncing) {
        ImGui::TextColored(kChangedText, "shown black: the timing changed, the monitor resyncs");
    }
    if (!f.whole) ImGui::TextDisabled("watched from the middle of the frame");
    const FrameBudget& b = f.budget;
    char overlay[96];
    // Only the words differ here; the bar is filled from work_ns in both cases.
    if (b.waited) {
        std::snprintf(overlay, sizeof overlay, "to its retrace wait: %.2f of %.2f ms",
                      Ms(b.work_ns), Ms(b.length_ns));
    } else {
        std::snprintf(overlay, sizeof overlay, "no retrace wait: all %.2f ms", Ms(b.length_ns));
    }
    // A width of -1 stretches the bar to the right edge. No other item may come between it and the
    // rectangle queries below, which report the item submitted last.
    ImGui::ProgressBar(static_cast<float>(b.work_ns) / static_cast<float>(length), ImVec2(-1, 0),
                       overlay);
    // The longest of the last second, as a mark on the bar.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The longest work is measured against the length that belongs to it, not against this
    // frame's, and the mark is held inside the bar. With 12 of 16 ms, the mark stands at 0.75, or
    // 300 pixels along a bar of 400.
    const float at =
        std::min(1.0f, static_cast<float>(b.longest_work_ns) /
                           static_cast<float>(std::max<pc::TimeNs>(b.longest_length_ns, 1)));
    const float x = min.x + (max.x - min.x) * at;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), kChangedColour, 2);
    ImGui::Text("longest in the last second: %.2f of %.2f ms", Ms(b.longest_work_ns),
                Ms(b.longest_length_ns));
}

// The swatches are painted at absolute positions through the draw list, and an invisible button
// then claims their area for layout and hovering. The loop also counts the entries for the
// sentence below the grid.
void DrawPaletteView(const FrameInspection& f) {
    // The swatches leave room for the list of writes below them.
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The smaller side decides, so that 16 cells fit both ways: a room of 300 by 500 gives
    // min(300, 390) / 16 = 18.75, floored to 18. The clamp keeps the cell positive when the panel
    // is tiny or the room under 110 high.
    const float cell = std::floor(std::clamp(std::min(room.x, room.y - 110) / 16, 8.0f, 20.0f));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    int written = 0;
    int changed = 0;
    for (int i = 0; i < 256; ++i) {
        // The swatch is 3 pixels smaller than its cell and starts 1 pixel in, which leaves a gap
        // between neighbours.
        const ImVec2 p0(origin.x + static_cast<float>(i % 16) * cell + 1,
                        origin.y + static_cast<float>(i / 16) * cell + 1);
        const ImVec2 p1(p0.x + cell - 3, p0.y + cell - 3);
        draw->AddRectFilled(p0, p1, SwatchColour(f.palette_end[static_cast<size_t>(i)]));
        // Written: framed in white and black, which shows on any colour; changed: a dot, too.
        if (f.palette_writes[static_cast<size_t>(i)] > 0) {
            draw->AddRect(p0, p1, kMarkDark);
            draw->AddRect(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), kWrittenColour);
        }
        if (f.palette_changed[static_cast<size_t>(i)]) {
            const ImVec2 centre((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
            // The dot grows with the cell but keeps a radius of at least 2: a cell of 8 would give
            // only 1, one of 20 gives 3.4.
            const float radius = std::max(2.0f, (cell - 3) / 5);
            draw->AddCircleFilled(centre, radius + 1, kMarkDark);
            draw->AddCircleFilled(centre, radius, kWrittenColour);
            ++changed;
        }
        // The comparison adds 0 or 1, so this counts entries and not writes: an entry written
        // three times counts once.
        written += f.palette_writes[static_cast<size_t>(i)] > 0;
    }
    // Draw-list shapes take no room in the layout. This button moves the cursor below the grid and
    // gives the tooltip something to hover over.
    ImGui::InvisibleButton("swatches", ImVec2(16 * cell, 16 * cell));
    if (ImGui::IsItemHovered()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The clamps keep a pointer on the very edge within the 256 entries. With cells of 18, a
        // pointer 40 right and 20 down of the origin is column 2, row 1: entry 18, or 12h.
        const int col = std::clamp(static_cast<int>((mouse.x - origin.x) / cell), 0, 15);
        const int row = std::clamp(static_cast<int>((mouse.y - origin.y) / cell), 0, 15);
        const size_t i = static_cast<size_t>(row * 16 + col);
        const auto& e = f.palette_end[i];
        ImGui::SetTooltip("entry %zu (%02zXh): %d %d %d\nwritten %d times this frame%s", i, i, e[0],
                          e[1], e[2], f.palette_writes[i], f.palette_changed[i] ? ", changed" : "");
    }
    ImGui::TextWrapped("%d entries written this frame (framed), %d of them changed (with a dot)",
                       written, changed);
    // The clipper below addresses rows by a number without gaps, so the palette writes are
    // gathered first. The pointers go into f.writes and are used only during this call.
    std::vector<const InspectedWrite*> writes;
    for (const InspectedWrite& w : f.writes) {
        if (w.kind == InspectedWrite::Kind::kPalette) writes.push_back(&w);
    }
    ImGui::Text("The frame's palette writes, in order: %zu", writes.size());
    // False means that nothing of the table would be seen. EndTable may be called only after a
    // true result, hence the early return.
    if (!ImGui::BeginTable(
            "palette writes", 4,
            ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
        return;
    }
    // Keeps the heading in view while the list scrolls; it has to be set before the first row is
    // begun.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("line");
    ImGui::TableSetupColumn("entry");
    ImGui::TableSetupColumn("red green blue");
    ImGui::TableSetupColumn("colour");
    ImGui::TableHeadersRow();
    // Builds only the rows scrolled into view, however many writes there are. It works out their
    // positions from one row height, so the rows must all be equally high.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(writes.size()));
    while (clipper.Step()) {
        for (int n = clipper.DisplayStart; n < clipper.DisplayEnd; ++n) {
            const InspectedWrite& w = *writes[static_cast<size_t>(n)];
            ImGui::TableNextRow();
            MarkRow(w.changed);
            ImGui::TableNextColumn();
            ImGui::Text("%d", w.line);
            ImGui::TableNextColumn();
            ImGui::Text("%d", w.index);
            ImGui::TableNextColumn();
            ImGui::Text("%2d %2d %2d", w.rgb[0], w.rgb[1], w.rgb[2]);
            ImGui::TableNextColumn();
            const ImVec2 p = ImGui::GetCursorScreenPos();
            const float h = ImGui::GetTextLineHeight();
            ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 3 * h, p.y + h),
                                                      SwatchColour(w.rgb));
            // Reserves the place of the colour bar just drawn, one text line high, which keeps the
            // row as high as its text.
            ImGui::Dummy(ImVec2(3 * h, h));
        }
    }
    ImGui::EndTable();
}

// First the decoded fields, then the raw registers grouped by unit, each with its value at the end
// of the frame beside that at the start. The marked rows follow the inspection's own change flags,
// not a comparison of the two values shown.
void DrawRegistersView(const FrameInspection& f) {
    if (ImGui::BeginTable("fields", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
        ImGui::TableSetupColumn("field");
        ImGui::TableSetupColumn("value");
        ImGui::TableSetupColumn("at the start");
        ImGui::TableHeadersRow();
        for (const FieldInfo& field : AllFields()) {
            ImGui::TableNextRow();
            // The flags are indexed by the field's enum value, not by its place in AllFields().
            MarkRow(f.field_changed[static_cast<size_t>(field.field)]);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(field.name);
            ImGui::TableNextColumn();
            ImGui::Text("%lld", static_cast<long long>(FieldValue(field.field, f.end)));
            ImGui::TableNextColumn();
            ImGui::Text("%lld", static_cast<long long>(FieldValue(field.field, f.start)));
        }
        ImGui::EndTable();
    }
    ImGui::Text("display start in force: %d (byte panning %d)", f.display_start,
                f.display_byte_panning);
    // A register's position in this list is also its slot in register_changed and register_writes.
    // The loop below therefore walks the whole list for each unit and skips the others; a filtered
    // list would lose the slot numbers.
    const auto registers = AllRegisters();
    for (const VgaUnit unit : ShownUnits()) {
        if (!ImGui::CollapsingHeader(UnitTitle(unit),
                                     unit == VgaUnit::kCrtc ? ImGuiTreeNodeFlags_DefaultOpen : 0)) {
            continue;
        }
        // Every unit's table is named "registers", and the pushed ID keeps ImGui from taking them
        // for one table. A collapsed unit leaves the loop before this push, so each push meets its
        // PopID.
        ImGui::PushID(static_cast<int>(unit));
        if (ImGui::BeginTable("registers", 5, ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("index");
            ImGui::TableSetupColumn("register");
            ImGui::TableSetupColumn("value");
            ImGui::TableSetupColumn("at start");
            ImGui::TableSetupColumn("writes");
            ImGui::TableHeadersRow();
            for (size_t slot = 0; slot < registers.size(); ++slot) {
                const RegisterInfo& info = registers[slot];
                if (info.unit != unit) continue;
                ImGui::TableNextRow();
                MarkRow(f.register_changed[slot]);
                ImGui::TableNextColumn();
                ImGui::Text("%02Xh", info.index);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(info.name);
                ImGui::TableNextColumn();
                ImGui::Text("%02Xh", f.end.Get(info.unit, info.index));
                ImGui::TableNextColumn();
                ImGui::Text("%02Xh", f.start.Get(info.unit, info.index));
                ImGui::TableNextColumn();
                ImGui::Text("%u", f.register_writes[slot]);
            }
            ImGui::EndTable();
        }
        ImGui::PopID();
    }
}

// A strip on the left stands for the whole frame, top to bottom, with ticks for the writes on each
// line; the table on the right lists the same writes one by one.
void DrawScanLinesView(const FrameInspection& f) {
    const pc::VgaTiming& t = f.timing;
    // At least 1, since the heights are divided by it and the clamps to total - 1 need a range
    // that is not empty.
    const int total = std::max(t.total_lines, 1);
    const int split = SplitLine(f);
    // The retrace end is exclusive, so a retrace from 412 to 414 is printed as 412 to 413.
    ImGui::TextWrapped("display start %d, byte panning %d; retrace lines %d to %d (blue)",
                       f.display_start, f.display_byte_panning, t.retrace_start, t.retrace_end - 1);
    // SplitLine gives a negative number when there is no split to show. The lower window starts on
    // the line after the line compare: a compare of 399 puts the split at 400.
    if (split >= 0) {
        ImGui::TextWrapped("split (orange): the lower window starts at line %d (line compare %d)",
                           split, split - 1);
    } else {
        ImGui::TextUnformatted("no split within the displayed lines");
    }
    std::vector<uint32_t> registers(static_cast<size_t>(total));
    std::vector<uint32_t> palette(static_cast<size_t>(total));
    for (const InspectedWrite& w : f.writes) {
        // A write noted outside the frame's lines is counted on the nearest one instead of
        // indexing past the counters. The table still prints its line as recorded.
        const size_t line = static_cast<size_t>(std::clamp(w.line, 0, total - 1));
        (w.kind == InspectedWrite::Kind::kPalette ? palette : registers)[line]++;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // About a third of the width, up to 160: a room of 400 gives a strip of 140, one of 600 is
    // capped at 160.
    const float strip_w = std::min(160.0f, avail.x * 0.35f);
    const float height = std::max(avail.y, 100.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const auto y_of = [&](int line) {
        return origin.y + height * static_cast<float>(line) / static_cast<float>(total);
    };
    for (int line = 0; line < total; ++line) {
        const ImU32 band = InRetrace(t, line)       ? IM_COL32(40, 60, 160, 255)
                           : line < t.display_lines ? IM_COL32(60, 60, 60, 255)
                                                    : IM_COL32(20, 20, 20, 255);
        const float y0 = y_of(line);
        // Where there are more lines than pixels, a line is still drawn one pixel high and
        // overlaps the next.
        const float y1 = std::max(y_of(line + 1), y0 + 1);
        draw->AddRectFilled(ImVec2(origin.x, y0), ImVec2(origin.x + strip_w, y1), band);
        const size_t l = static_cast<size_t>(line);
        const auto tick = [&](uint32_t count, float from, ImU32 colour) {
            if (count == 0) return;
            // The logarithm lets one write show and hundreds still fit: 1 write gives 12 pixels, 3
            // give 20 and 255 give 68. The cap, 78 in a strip of 160, keeps register ticks out of
            // the right half, where the palette ticks start.
            const float length =
                std::min(strip_w / 2 - 2, 4 + 8 * std::log2(1.0f + static_cast<float>(count)));
            draw->AddRectFilled(ImVec2(origin.x + from, y0), ImVec2(origin.x + from + length, y1),
                                colour);
        };
        tick(registers[l], 1, kRegisterTick);
        tick(palette[l], strip_w / 2, kPaletteTick);
    }
    // Drawn after all the bands, which would otherwise cover it.
    if (split >= 0) {
        draw->AddLine(ImVec2(origin.x, y_of(split)), ImVec2(origin.x + strip_w, y_of(split)),
                      kSplitColour, 2);
    }
    ImGui::InvisibleButton("lines", ImVec2(strip_w, height));
    if (ImGui::IsItemHovered()) {
        const float y = ImGui::GetIO().MousePos.y - origin.y;
        const int line =
            std::clamp(static_cast<int>(y / height * static_cast<float>(total)), 0, total - 1);
        ImGui::SetTooltip("line %d, %s\n%u register writes, %u palette writes", line,
                          LineKind(t, line), registers[static_cast<size_t>(line)],
                          palette[static_cast<size_t>(line)]);
    }
    ImGui::SameLine();
    if (!ImGui::BeginTable(
            "writes", 4,
            ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV,
            ImVec2(0, height))) {
        return;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("line");
    ImGui::TableSetupColumn("us");
    ImGui::TableSetupColumn("write");
    ImGui::TableSetupColumn("value");
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(f.writes.size()));
    while (clipper.Step()) {
        for (int n = clipper.DisplayStart; n < clipper.DisplayEnd; ++n) {
            const InspectedWrite& w = f.writes[static_cast<size_t>(n)];
            ImGui::TableNextRow();
            MarkRow(w.changed);
            ImGui::TableNextColumn();
            ImGui::Text("%d", w.line);
            ImGui::TableNextColumn();
            // Microseconds since the frame began, so 2,500,000 ns after the start reads 2500.0.
            ImGui::Text("%.1f", static_cast<double>(w.time_ns - f.start_ns) / 1e3);
            ImGui::TableNextColumn();
            if (w.kind == InspectedWrite::Kind::kPalette) {
                ImGui::Text("palette %d", w.index);
                ImGui::TableNextColumn();
                ImGui::Text("%d %d %d", w.rgb[0], w.rgb[1], w.rgb[2]);
            } else {
                ImGui::TextUnformatted(RegisterName(w.unit, w.index));
                ImGui::TableNextColumn();
                ImGui::Text("%02Xh", w.value);
            }
        }
    }
    ImGui::EndTable();
    // The ticks and the tooltip count from f.writes as well, so these writes are missing there
    // too.
    if (f.writes_left_out > 0) {
        ImGui::Text("and %llu more, not kept", static_cast<unsigned long long>(f.writes_left_out));
    }
}

void DrawSoundView(const FrameInspection& f) {
    const FrameSound& s = f.sound;
    // PlotLines takes floats, hence the copy of the samples.
    std::vector<float> wave(s.samples.begin(), s.samples.end());
    ImGui::Text("%zu samples at 48 kHz%s; sources: %s", wave.size(),
                s.Complete() ? "" : " (more to come)", SoundSources(s).c_str());
    // The scale is fixed to the full 16-bit range; a scale fitted to the samples would make a
    // quiet frame look loud. The ## hides the label and keeps the ID.
    ImGui::PlotLines("##wave", wave.data(), static_cast<int>(wave.size()), 0, nullptr, -32768.0f,
                     32767.0f, ImVec2(ImGui::GetContentRegionAvail().x, 110));
    // A divisor of 0 reads as 0 Hz instead of dividing by it. With the PC timer's usual input of
    // 1,193,182 Hz, a divisor of 11932 shows 100.00 Hz.
    const auto rate = [](uint32_t divisor) {
        return divisor > 0 ? static_cast<double>(pc::kPitInputHz) / divisor : 0.0;
    };
    ImGui::Text("timer channel 0: mode %d, divisor %u: %.2f Hz", s.timer0_mode, s.timer0_divisor,
                rate(s.timer0_divisor));
    // Bit 0 of port 61h is the gate of channel 2 and bit 1 lets its output through to the speaker,
    // so a value ending in binary 11 shows both on.
    ImGui::Text("timer channel 2: mode %d, divisor %u; port 61h %02Xh (gate %s, speaker %s)",
                s.timer2_mode, s.timer2_divisor, s.port61, (s.port61 & 1) ? "on" : "off",
                (s.port61 & 2) ? "on" : "off");
    ImGui::Text("level changes this frame: speaker %u, DAC %u", s.speaker_changes, s.dac_changes);
    if (s.sound_blaster) {
        ImGui::Text("DSP: speaker %s, DAC byte %02Xh, time constant %02Xh (DMA at %lld Hz)",
                    s.dsp_speaker_on ? "on" : "off", s.dac_byte, s.time_constant,
                    static_cast<long long>(s.dma_rate_hz));
        // Halted and waiting are looked at only while a block is active, and halted wins when both
        // are set.
        ImGui::Text("DMA block: %s, %u bytes left",
                    s.dma_active ? (s.dma_paused    ? "halted"
                                    : s.dma_stalled ? "waiting"
                                                    : "playing")
                                 : "none",
                    s.dma_bytes_left);
    } else {
        ImGui::TextUnformatted("no Sound Blaster");
    }
    ImGui::Text("DMA channel 1: address %05Xh, count %u, %s, mode %02Xh", s.dma_address,
                s.dma_count, s.dma_masked ? "masked" : "unmasked", s.dma_mode);
    if (ImGui::BeginTable("interrupts", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("IRQ");
        ImGui::TableSetupColumn("this frame");
        ImGui::TableSetupColumn("a second");
        ImGui::TableHeadersRow();
        for (size_t irq = 0; irq < s.interrupts.size(); ++irq) {
            // An IRQ is left out only when it was quiet both in this frame and in the per-second
            // figure, so a slow one does not flicker in and out of the table.
            if (s.interrupts[irq] == 0 && s.interrupts_per_second[irq] == 0) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("%zu", irq);
            ImGui::TableNextColumn();
            ImGui::Text("%u", s.interrupts[irq]);
            ImGui::TableNextColumn();
            ImGui::Text("%.1f", s.interrupts_per_second[irq]);
        }
        ImGui::EndTable();
    }
}

// ---- video memory --------------------------------------------------------------------------

void MemoryView::Forget() {
    // SDL frees a renderer's textures along with it, so this has to run while the renderer still
    // exists. The pointers are cleared, which lets the destructor call it again without harm and
    // makes the next Draw create new textures.
    if (m_picture) SDL_DestroyTexture(m_picture);
    m_picture = nullptr;
    m_picture_w = m_picture_h = 0;
    for (SDL_Texture*& plane : m_planes) {
        if (plane) SDL_DestroyTexture(plane);
        plane = nullptr;
    }
    m_frame = 0;
}

namespace {

// DAC indices into a streaming texture of their colours.
void Fill(SDL_Texture* texture, const std::vector<uint8_t>& indices, int width, int height,
          const std::array<uint32_t, 256>& colours) {
    void* pixels = nullptr;
    int pitch = 0;
    // When the lock fails the texture is left as it was.
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < height; ++y) {
        // The pitch is in bytes and may be more than four times the width, so each row is found
        // through it. The indices have no such padding: they must hold width x height bytes, row
        // after row.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* in = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) row[x] = colours[in[x]];
    }
    SDL_UnlockTexture(texture);
}

// The format matches the packing of ShownColour, and nearest scaling keeps enlarged pixels sharp.
// The result is null on failure, which the callers test.
SDL_Texture* MakeTexture(SDL_Renderer* renderer, int width, int height) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                             SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return texture;
}

}  // namespace

bool MemoryView::Update(SDL_Renderer* renderer, const FrameInspection& f) {
    // A redraw of the same frame costs nothing once there is a picture. Without one, the planes
    // are filled again on each call.
    if (m_frame == f.number && m_picture) return true;
    std::array<uint32_t, 256> colours{};
    // The pel mask is worked into the table once, so Fill needs a single lookup for each pixel.
    // With a mask of 0Fh, index 1Fh takes the colour of entry 0Fh.
    for (size_t i = 0; i < 256; ++i) colours[i] = ShownColour(f.palette_end[i & f.end.pel_mask]);
    const MemoryLayout layout = LayoutOf(f);
    if (layout.pixels) {
        // A new texture is made only when the size changes; otherwise the next frame is written
        // into the one at hand.
        if (!m_picture || m_picture_w != layout.width || m_picture_h != layout.rows) {
            if (m_picture) SDL_DestroyTexture(m_picture);
            m_picture = MakeTexture(renderer, layout.width, layout.rows);
            m_picture_w = m_picture ? layout.width : 0;
            m_picture_h = m_picture ? layout.rows : 0;
        }
        if (m_picture) Fill(m_picture, MemoryPixels(f, layout), layout.width, layout.rows, colours);
    }
    // Each plane's 65,536 bytes fill a square of 256 by 256. They are filled even while the
    // picture is shown, so switching views on a held frame has them ready.
    for (int p = 0; p < 4; ++p) {
        SDL_Texture*& plane = m_planes[static_cast<size_t>(p)];
        if (!plane) plane = MakeTexture(renderer, 256, 256);
        if (plane) Fill(plane, PlanePixels(f, p), 256, 256, colours);
    }
    m_frame = f.number;
    return true;
}

void MemoryView::Draw(SDL_Renderer* renderer, const FrameInspection& f) {
    // ImGui::Image only records the texture, and the drawing happens when ImGui's draw data is
    // rendered. The textures must therefore outlive this call until then.
    Update(renderer, f);
    const MemoryLayout layout = LayoutOf(f);
    if (layout.pixels) {
        ImGui::RadioButton("as the display fetches it", &m_planes_shown, 0);
        ImGui::SameLine();
        ImGui::RadioButton("plane by plane", &m_planes_shown, 1);
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The planes also stand in when the frame has no pixel layout or the picture's texture could
    // not be made; the user's choice is left as it was.
    if (m_planes_shown == 1 || !layout.pixels || !m_picture) {
        ImGui::TextUnformatted("each plane's 64 KB, 256 bytes a row, through the palette");
        // Two squares across and two down, with room kept for the gaps and the labels: 600 by 500
        // gives min(292, 222) = 222.
        const float side = std::floor(std::min(avail.x / 2 - 8, (avail.y - 40) / 2 - 8));
        for (int p = 0; p < 4; ++p) {
            if (p % 2 == 1) ImGui::SameLine();
            // The group makes label and image one item, so that SameLine puts planes 1 and 3
            // beside 0 and 2.
            ImGui::BeginGroup();
            ImGui::Text("plane %d", p);
            ImGui::Image(static_cast<ImTextureID>(m_planes[static_cast<size_t>(p)]),
                         ImVec2(side, side));
            ImGui::EndGroup();
        }
        return;
    }
    ImGui::TextWrapped(
        "%d rows of %d pixels, %d addresses a row; the frame shows rows %d to %d "
        "(yellow)",
        layout.rows, layout.width, layout.row_step, layout.upper_first_row,
        (layout.upper_first_row + layout.upper_rows - 1) % std::max(layout.rows, 1));
    // The lower window is fetched from the start of the memory, so its rows count from 0 and not
    // from the display start.
    if (layout.lower_rows > 0) {
        ImGui::TextWrapped("and after the split, from line %d, rows 0 to %d (green)",
                           layout.split_line, layout.lower_rows - 1);
    }
    // Measured after the texts above, whose height depends on how they wrap. The smaller ratio
    // then fits the whole picture without distorting it: 320 by 800 in a room of 480 by 600 is
    // scaled by 0.75 to 240 by 600.
    const float room_h = ImGui::GetContentRegionAvail().y - 4;
    const float scale = std::min(avail.x / static_cast<float>(layout.width),
                                 room_h / static_cast<float>(layout.rows));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float w = static_cast<float>(layout.width) * scale;
    ImGui::Image(static_cast<ImTextureID>(m_picture),
                 ImVec2(w, static_cast<float>(layout.rows) * scale));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The rows shown: the upper window (wrapping round the end of the memory) and the lower.
    const auto rows = [&](int first, int count, ImU32 colour) {
        // A window that runs past the last row is drawn as two boxes: of 800 rows, 200 from row
        // 700 on give one box over 700 to 799 and another over 0 to 99.
        const int end = std::min(first + count, layout.rows);
        draw->AddRect(ImVec2(origin.x, origin.y + static_cast<float>(first) * scale),
                      ImVec2(origin.x + w, origin.y + static_cast<float>(end) * scale), colour, 0,
                      0, 2);
        if (first + count > layout.rows) {
            draw->AddRect(
                ImVec2(origin.x, origin.y),
                ImVec2(origin.x + w,
                       origin.y + static_cast<float>(first + count - layout.rows) * scale),
                colour, 0, 0, 2);
        }
    };
    rows(layout.upper_first_row, layout.upper_rows, kUpperWindowColour);
    // Drawn last, so the green outline stays on top where the two windows share rows.
    if (layout.lower_rows > 0) rows(0, layout.lower_rows, kLowerWindowColour);
}

}  // namespace host
