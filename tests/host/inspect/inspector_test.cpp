// The inspector on a small machine: a program writes the palette and registers right after a
// retrace and waits for the next; the frame's inspection holds each write in order, at the scan
// line the beam was on, with whether it changed anything, the fields it changed by name, the
// split its line compare makes, the program's time to its wait, the interrupts, the speaker as
// the source of the frame's sound, and that sound's samples.
#include "host/inspect/inspector.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "platform/platform.h"

namespace {

using host::InspectedWrite;
using host::VgaField;
using host::VgaUnit;

void WaitRetrace() {
    platform::WaitIn8(0x3da, 0x08, platform::WaitUntil::kEqual, 0);
    platform::WaitIn8(0x3da, 0x08, platform::WaitUntil::kDiffer, 0);
}

// The machine's host: each frame and the sound go to the inspector, and the inspection of
// one frame is kept as it stands once its sound has come.
class InspectingHost : public pc::HostHooks {
public:
    void OnFrame(const pc::Frame& frame) override {
        if (kept && kept->number == frame.number - 1 && !kept->sound.Complete()) {
            ADD_FAILURE() << "the frame's sound did not come before the next frame";
        }
        inspector.OnFrame(frame);
        if (frame.number == wanted) kept = inspector.Last();
    }
    void OnAudio(const int16_t* samples, size_t count) override {
        inspector.OnAudio(samples, count);
        if (kept && inspector.Last().number == kept->number) kept = inspector.Last();
    }

    host::Inspector inspector{"test"};
    uint64_t wanted = 0;
    std::optional<host::FrameInspection> kept;
};

// A machine with that host; the inspector lets go of it before it goes.
struct InspectedMachine {
    static pc::MachineConfig Config() {
        pc::MachineConfig config;
        config.clock_seconds = 0;
        return config;
    }
    InspectedMachine() : machine(Config(), &host) {}
    ~InspectedMachine() { host.inspector.Detach(); }
    InspectingHost host;
    pc::Machine machine;
};

// The beam's line now, as the line counter counts it.
int LineNow(pc::Machine& machine) {
    const int64_t total = machine.Vga().Timing().total_lines;
    return static_cast<int>((machine.Vga().Beam().line % total + total) % total);
}

TEST(Inspector, AFrameHoldsItsWritesInOrderWithTheirLinesAndWhatTheyChanged) {
    InspectedMachine inspected;
    InspectingHost& host = inspected.host;
    pc::Machine& machine = inspected.machine;
    machine.SetSyncPeriod(5 * pc::kNsPerMs);
    platform::BiosSetVideoMode(0x13);
    // The timer at 1000 Hz, and a 1000 Hz tone on the speaker.
    platform::Out8(0x43, 0x36);
    platform::Out8(0x40, 1193 & 0xff);
    platform::Out8(0x40, 1193 >> 8);
    platform::Out8(0x43, 0xb6);
    platform::Out8(0x42, 1193 & 0xff);
    platform::Out8(0x42, 1193 >> 8);
    platform::Out8(0x61, platform::In8(0x61) | 3);
    host.inspector.Attach(machine);
    WaitRetrace();
    WaitRetrace();
    const uint64_t frame = machine.RetraceCount() + 1;
    host.wanted = frame;

    platform::Out8(0x3c8, 7);
    for (const int c : {1, 2, 3}) platform::Out8(0x3c9, static_cast<uint8_t>(c));
    const int palette_line = LineNow(machine);
    const pc::TimeNs palette_ns = machine.Now();
    platform::Out8(0x3c8, 7);
    for (const int c : {1, 2, 3}) platform::Out8(0x3c9, static_cast<uint8_t>(c));  // the same again
    platform::Out16(0x3c4, 0x0f02);  // the Map Mask mode 13h has
    platform::Out16(0x3c4, 0x0102);
    // Line compare 100: its low byte, then bit 8 (07h bit 4) and bit 9 (09h bit 6) cleared.
    platform::Out16(0x3d4, 0x6418);
    platform::Out16(0x3d4, 0x0f07);
    platform::Out16(0x3d4, 0x0109);
    const int crtc_line = LineNow(machine);
    const pc::TimeNs wait_ns = machine.Now();
    WaitRetrace();
    platform::Out16(0x3c4, 0x0f02);
    machine.RunUntil(machine.Now() + 6 * pc::kNsPerMs);  // a sync: the frame's sound comes

    ASSERT_TRUE(host.kept);
    const host::FrameInspection& f = *host.kept;
    EXPECT_EQ(f.number, frame);
    EXPECT_TRUE(f.whole);
    ASSERT_EQ(f.writes.size(), 7u);
    const auto expect = [&](size_t i, InspectedWrite::Kind kind, VgaUnit unit, uint8_t index,
                            uint8_t value, bool changed) {
        const InspectedWrite& w = f.writes[i];
        EXPECT_EQ(w.kind, kind) << i;
        if (kind == InspectedWrite::Kind::kRegister) {
            EXPECT_EQ(w.unit, unit) << i;
            EXPECT_EQ(w.value, value) << i;
        }
        EXPECT_EQ(w.index, index) << i;
        EXPECT_EQ(w.changed, changed) << i;
    };
    using Kind = InspectedWrite::Kind;
    expect(0, Kind::kPalette, VgaUnit::kMisc, 7, 0, true);
    expect(1, Kind::kPalette, VgaUnit::kMisc, 7, 0, false);
    expect(2, Kind::kRegister, VgaUnit::kSequencer, 0x02, 0x0f, false);
    expect(3, Kind::kRegister, VgaUnit::kSequencer, 0x02, 0x01, true);
    expect(4, Kind::kRegister, VgaUnit::kCrtc, 0x18, 0x64, true);
    expect(5, Kind::kRegister, VgaUnit::kCrtc, 0x07, 0x0f, true);
    expect(6, Kind::kRegister, VgaUnit::kCrtc, 0x09, 0x01, true);
    EXPECT_EQ(f.writes[0].rgb, (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(f.writes[0].time_ns, palette_ns);
    EXPECT_EQ(f.writes[0].line, palette_line);
    EXPECT_EQ(f.writes[6].line, crtc_line);
    // The writes came in the retrace and the blanking before line 0, at the frame's end lines.
    EXPECT_GE(f.writes[0].line, f.timing.display_lines);

    EXPECT_EQ(f.palette_writes[7], 2);
    EXPECT_TRUE(f.palette_changed[7]);
    EXPECT_FALSE(f.palette_changed[8]);
    EXPECT_EQ(f.register_writes[static_cast<size_t>(host::RegisterSlot(VgaUnit::kSequencer, 2))],
              2u);
    const auto changed = [&f](VgaField field) {
        return static_cast<bool>(f.field_changed[static_cast<size_t>(field)]);
    };
    EXPECT_TRUE(changed(VgaField::kMapMask));
    EXPECT_TRUE(changed(VgaField::kLineCompare));
    EXPECT_FALSE(changed(VgaField::kMaxScanLine)) << "09h's low bits stayed 1";
    EXPECT_FALSE(changed(VgaField::kStartAddress));
    EXPECT_EQ(host::FieldValue(VgaField::kLineCompare, f.end), 100);
    EXPECT_EQ(host::FieldValue(VgaField::kLineCompare, f.start), 0x3ff);
    EXPECT_EQ(host::SplitLine(f), 101);

    // The program's time from the retrace to its next wait for the retrace.
    EXPECT_TRUE(f.budget.waited);
    EXPECT_EQ(f.budget.work_ns, wait_ns - f.start_ns);
    EXPECT_EQ(f.budget.length_ns, f.end_ns - f.start_ns);
    // A thousand timer interrupts a second: 14 or 15 in a frame of 14.27 ms.
    EXPECT_GE(f.sound.interrupts[0], 14u);
    EXPECT_LE(f.sound.interrupts[0], 15u);
    EXPECT_EQ(f.sound.timer0_divisor, 1193u);
    EXPECT_EQ(f.sound.timer2_divisor, 1193u);
    EXPECT_EQ(f.sound.port61 & 3, 3);
    EXPECT_EQ(host::SoundSources(f.sound), "speaker");
    // The tone changes the speaker's line twice a period: 28 or 29 times in the frame.
    EXPECT_GE(f.sound.speaker_changes, 28u);
    EXPECT_LE(f.sound.speaker_changes, 29u);
    EXPECT_TRUE(f.sound.Complete());
    EXPECT_EQ(f.sound.samples.size(), f.sound.end_sample - f.sound.first_sample);
    EXPECT_NEAR(static_cast<double>(f.sound.samples.size()), 14.268 * 48, 1.0);
    int16_t lowest = 0;
    int16_t highest = 0;
    for (const int16_t s : f.sound.samples) {
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
    }
    EXPECT_LT(lowest, -1000) << "the tone is in the frame's samples";
    EXPECT_GT(highest, 1000);

    // The next frame's only write is a Map Mask that changed it back.
    WaitRetrace();
    const host::FrameInspection& next = host.inspector.Last();
    ASSERT_EQ(next.number, frame + 1);
    ASSERT_EQ(next.writes.size(), 1u);
    EXPECT_TRUE(next.writes[0].changed);
    EXPECT_FALSE(next.field_changed[static_cast<size_t>(VgaField::kLineCompare)]);
}

// Detached, the inspector sees nothing more, and the machine's direct way for the Map Mask is
// back; attached in the middle of a frame, that frame is marked as watched in part.
TEST(Inspector, AttachedInTheMiddleAndDetached) {
    InspectedMachine inspected;
    InspectingHost& host = inspected.host;
    pc::Machine& machine = inspected.machine;
    platform::BiosSetVideoMode(0x13);
    WaitRetrace();
    machine.RunUntil(machine.Now() + 3 * pc::kNsPerMs);
    host.inspector.Attach(machine);
    WaitRetrace();
    ASSERT_TRUE(host.inspector.HasFrame());
    EXPECT_FALSE(host.inspector.Last().whole);
    const uint64_t seen = host.inspector.Last().number;
    host.inspector.Detach();
    platform::Out16(0x3c4, 0x0102);
    WaitRetrace();
    EXPECT_EQ(host.inspector.Last().number, seen);
}

}  // namespace
