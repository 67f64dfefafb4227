// Colossus end to end, headless, through the whole message: every engine frame's strip in video
// memory against the reference model, the strip's row and height and the split on the screen,
// the frames each glyph takes, the split bounce, the highlight, the sample played by DMA from
// position 711 to the end and heard as itself, and the same pictures without a card, with keys
// and Ctrl-Break pressed that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "kit/sound/dma_player.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/sb_dsp.h"
#include "tests/programs/colossus/colossus_harness.h"

namespace {

using namespace colossus_test;
using pc::BusEvent;

constexpr pc::TimeNs kPeriodNs = 90 * pc::kNsPerUs;
constexpr int kSampleBytes = 41736;

// What one run showed, engine frame by engine frame, and what the sound devices received.
struct Observed {
    int status = -1;
    std::string text;
    std::vector<uint64_t> picture_hashes;  // per engine frame (first sight of its state)
    std::vector<int> frames_at_position = std::vector<int>(col::kMessageLength + 2, 0);
    std::vector<int> line_compare;   // per engine frame
    std::vector<int> max_scan_line;  // per engine frame
    int strip_mismatches = 0;        // video memory against the model
    int picture_mismatches = 0;      // the frame against video memory and the registers
    int pictures_checked = 0;
    int palette_mismatches = 0;
    int engine_frames = 0;
    bool early_frames_black = true;
    std::optional<std::tuple<int, int, int>> state_at_sample_start;
    std::vector<pc::TimeNs> pass_starts;  // the DSP's 14h commands (their last byte)
    std::vector<pc::TimeNs> irq7_times;
    std::vector<uint32_t> dsp_bytes_before_711;
    std::vector<uint32_t> dsp_bytes_after_end;
    pc::TimeNs end_ns = 0;  // the last engine frame's retrace
    bool keys_left = false;
    std::vector<int16_t> audio;
};

uint64_t Hash(const pc::Frame& frame) {
    uint64_t h = 1469598103934665603ull;
    for (const uint32_t p : frame.pixels.Rgb()) h = (h ^ p) * 1099511628211ull;
    return h;
}

// The line-compare value the CRTC holds: 18h, 07h bit 4, 09h bit 6.
int LineCompare(ColossusRun& run) {
    return run.CrtcRegister(0x18) | (run.CrtcRegister(0x07) & 0x10) << 4 |
           (run.CrtcRegister(0x09) & 0x40) << 3;
}

// The frame against video memory as the registers show it: scan line L shows row L div (v + 1)
// above and at the split, and row (L - split - 1) div (v + 1) below it.
bool PictureAsMemoryShows(ColossusRun& run, const pc::Frame& frame, int line_compare, int v) {
    if (frame.width != 320 || frame.height != 400) return false;
    std::array<uint32_t, 256> colours{};
    for (int i = 0; i < 256; ++i) colours[static_cast<size_t>(i)] = ShownColour(run.DacEntry(i));
    for (int line = 0; line < 400; ++line) {
        const int row = line <= line_compare ? line / (v + 1) : (line - line_compare - 1) / (v + 1);
        for (int x = 0; x < 320; ++x) {
            const uint8_t index = VideoByte(run.Machine(), static_cast<uint32_t>(row * 320 + x));
            if ((frame.At(x, line) & 0xffffff) != colours[index]) return false;
        }
    }
    return true;
}

Observed RunWhole(bool sound_blaster, bool press_keys) {
    static const EngineModel model;
    const std::vector<uint8_t> sheet = ReadBinFile("COLIMG.RAW");
    std::map<std::tuple<int, int, int>, int> frame_of;
    for (size_t k = 0; k < model.Positions().size(); ++k) {
        frame_of[{model.Positions()[k], model.Columns()[k], model.Delays()[k]}] =
            static_cast<int>(k);
    }
    Observed seen;
    std::vector<uint8_t> video(64000, 0);  // video memory as the model has it
    int last_frame = -1;
    bool tracing = false;
    std::vector<uint32_t> dsp_writes;

    ColossusRun run(Colossus(), ColossusConfig(sound_blaster));
    seen.status = run.Run([&](ColossusRun& r, const pc::Frame& frame) {
        pc::Machine& m = r.Machine();
        if (press_keys && frame.number % 900 == 450) {
            r.Tap(program_test::kA);
            r.Tap({0x46, true}, program_test::kCtrl);  // Ctrl-Break
        }
        if (r.VideoMode() != 0x13) return;
        // The sound: the DSP's bytes and the interrupts, harvested frame by frame.
        if (!tracing && col::TextPosition >= 700) {
            m.EnableTrace(true, false);
            tracing = true;
        }
        if (tracing) {
            for (const BusEvent& e : m.Trace()) {
                if (e.kind == BusEvent::Kind::kInterrupt && e.address == 0x0f) {
                    seen.irq7_times.push_back(e.time_ns);
                }
                if (e.kind != BusEvent::Kind::kPortWrite || e.address != 0x22c) continue;
                dsp_writes.push_back(e.value);
                const size_t n = dsp_writes.size();
                if (n >= 3 && dsp_writes[n - 3] == 0x14 && dsp_writes[n - 2] == 0x07 &&
                    dsp_writes[n - 1] == 0xa3) {
                    seen.pass_starts.push_back(e.time_ns);
                }
                if (col::SampleStarted == 0) seen.dsp_bytes_before_711.push_back(e.value);
            }
            m.ClearTrace();
        }
        if (col::SampleStarted == 1 && !seen.state_at_sample_start) {
            seen.state_at_sample_start = {col::TextPosition, col::GlyphColumn, col::ColumnDelay};
        }

        const auto found = frame_of.find({col::TextPosition, col::GlyphColumn, col::ColumnDelay});
        const int k = found == frame_of.end() ? -1 : found->second;
        const int lc = LineCompare(r);
        const int v = r.CrtcRegister(0x09) & 0x1f;
        if (k >= 0 && k != last_frame) {
            // The first sight of engine frame k: its strip has just gone to video memory.
            ++seen.engine_frames;
            last_frame = k;
            ++seen.frames_at_position[static_cast<size_t>(col::TextPosition -
                                                          (col::GlyphColumn == 1 ? 1 : 0))];
            const PhaseRule& rule =
                kPhases[static_cast<size_t>(model.Phase()[static_cast<size_t>(k)])];
            for (int row = 0; row < 16; ++row) {
                for (int x = 0; x < 320; ++x) {
                    video[static_cast<size_t>((rule.strip_row + row) * 320 + x)] =
                        StripPixel(sheet, model.Strips()[static_cast<size_t>(k)], x, row);
                }
            }
            // The strip's rows every frame; all of video memory (what earlier phases left) at
            // the first frame of a phase and every 50th frame.
            const bool whole =
                k % 50 == 0 || (k > 0 && model.Phase()[static_cast<size_t>(k)] !=
                                             model.Phase()[static_cast<size_t>(k - 1)]);
            const uint32_t from = whole ? 0u : rule.strip_row * 320u;
            const uint32_t to = whole ? 64000u : (rule.strip_row + 16u) * 320u;
            for (uint32_t a = from; a < to; ++a)
                seen.strip_mismatches += VideoByte(m, a) != video[a];
            seen.line_compare.push_back(lc);
            seen.max_scan_line.push_back(r.CrtcRegister(0x09));
            // The highlight of frame k: ColorPhase (k div 6) mod 18 + 1 over the blue ramp.
            const auto& greens = col::HighlightSteps[static_cast<size_t>(k / 6 % 18)];
            for (int e = 241; e <= 252; ++e) {
                std::array<uint8_t, 3> expected = col::RampColors[static_cast<size_t>(e - 241)];
                for (int g = 0; g < 3; ++g) {
                    if (greens[static_cast<size_t>(g)] == e)
                        expected = col::HighlightColors[static_cast<size_t>(g)];
                }
                seen.palette_mismatches += r.DacEntry(e) != expected;
            }
            seen.picture_hashes.push_back(Hash(frame));
            seen.end_ns = frame.time_ns;
            if (k < 4) {
                // The first frames: black, but for the glyph sliding in at the right edge.
                for (int x = 0; x < 320 - 2 * (k + 1); ++x) {
                    seen.early_frames_black &=
                        VideoByte(m, static_cast<uint32_t>(70 * 320 + x)) == 0;
                }
            }
        }
        if (k < 0 && col::TextPosition == 1) {
            for (uint32_t a = 0; a < 64000; a += 7) seen.early_frames_black &= VideoByte(m, a) == 0;
        }
        if (frame.number % 41 == 0 || (k >= 0 && model.Phase()[static_cast<size_t>(k)] == 0 &&
                                       col::TextPosition >= 527 && col::TextPosition <= 540)) {
            ++seen.pictures_checked;
            seen.picture_mismatches += !PictureAsMemoryShows(r, frame, lc, v);
        }
    });
    seen.text = run.Text();
    for (const BusEvent& e : run.Machine().Trace()) {
        if (e.kind == BusEvent::Kind::kPortWrite && e.address == 0x22c)
            seen.dsp_bytes_after_end.push_back(e.value);
    }
    const uint16_t head = run.Machine().Memory().Read16(0x41a);
    const uint16_t tail = run.Machine().Memory().Read16(0x41c);
    seen.keys_left = head != tail;
    seen.audio = run.Audio();
    return seen;
}

void ShowsEveryEngineFrameAsTheRulesSay(const Observed& seen) {
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(seen.text, "Thanks for running Colossus from ZEPHYRIA...\n")
        << "the farewell line after glyph 1083 has fully entered the strip";
    static const EngineModel model;
    // The last frame's strip goes to video memory as the exit begins: it is not shown.
    EXPECT_EQ(seen.engine_frames + 1, static_cast<int>(model.Positions().size()));
    EXPECT_GT(seen.engine_frames, 13900);
    EXPECT_EQ(seen.strip_mismatches, 0);
    EXPECT_EQ(seen.palette_mismatches, 0);
    EXPECT_GT(seen.pictures_checked, 400);
    EXPECT_EQ(seen.picture_mismatches, 0);
    EXPECT_TRUE(seen.early_frames_black);
}

void EachPhaseHasItsScanLineHeightAndGlyphFrames(const Observed& seen) {
    static const EngineModel model;
    ASSERT_EQ(seen.max_scan_line.size() + 1, model.Phase().size());
    for (size_t k = 0; k < seen.max_scan_line.size(); ++k) {
        const PhaseRule& rule = kPhases[static_cast<size_t>(model.Phase()[k])];
        ASSERT_EQ(seen.max_scan_line[k], rule.max_scan_line) << "frame " << k;
    }
    // The first 16- and 18-column glyph of each phase: 8 or 9 frames in phase 1, 16 or 18 in
    // phases 2 and 3, 32 or 36 in phases 4 and 5.
    const std::array<std::pair<int, int>, 5> frames = {
        {{8, 9}, {16, 18}, {16, 18}, {32, 36}, {32, 36}}};
    int first = 1;
    for (int phase = 0; phase < 5; ++phase) {
        std::optional<int> narrow, wide;
        for (int p = first; p < kPhases[static_cast<size_t>(phase)].last_position; ++p) {
            auto& slot = col::GlyphWidth(col::ScrollMessage[static_cast<size_t>(p - 1)]) == 18
                             ? wide
                             : narrow;
            if (!slot) slot = p;
        }
        ASSERT_TRUE(narrow && wide) << "phase " << phase + 1;
        EXPECT_EQ(seen.frames_at_position[static_cast<size_t>(*narrow)],
                  frames[static_cast<size_t>(phase)].first)
            << "phase " << phase + 1 << ", glyph " << *narrow;
        EXPECT_EQ(seen.frames_at_position[static_cast<size_t>(*wide)],
                  frames[static_cast<size_t>(phase)].second)
            << "phase " << phase + 1 << ", glyph " << *wide;
        first = kPhases[static_cast<size_t>(phase)].last_position + 1;
    }
}

void TheSplitBouncesOnlyOverPositions527To591(const Observed& seen) {
    static const EngineModel model;
    int moves = 0, reversals = 0, lowest = 400, highest = 0;
    for (size_t k = 1; k < model.Phase().size() && model.Phase()[k] == 0; ++k) {
        const int before = seen.line_compare[k - 1], now = seen.line_compare[k];
        const int position = model.Positions()[k - 1] - (model.Columns()[k - 1] == 1 ? 1 : 0);
        lowest = std::min(lowest, now);
        highest = std::max(highest, now);
        if (position >= 527 && position <= 591) {
            ASSERT_EQ(std::abs(now - before), 4) << "frame " << k;
            ++moves;
            if (k >= 2 && (now - before) != (before - seen.line_compare[k - 2])) ++reversals;
        } else {
            ASSERT_EQ(now, before) << "frame " << k;
        }
    }
    EXPECT_EQ(seen.line_compare[0], 60);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 116);
    EXPECT_EQ(moves, 65 * 8) << "every frame of glyphs 527 to 591";
    EXPECT_GE(reversals, 4);
}

void TheDspGetsTheSampleByDmaFrom711ToTheEnd(const Observed& seen) {
    EXPECT_TRUE(seen.dsp_bytes_before_711.empty());
    ASSERT_TRUE(seen.state_at_sample_start);
    // Seen while that frame waits for its retrace, before its bookkeeping: the frame that
    // draws glyph 711's first column.
    EXPECT_EQ(*seen.state_at_sample_start, std::make_tuple(711, 1, 0))
        << "started in the first frame of glyph 711";
    ASSERT_GE(seen.pass_starts.size(), 2u);
    // Every pass ends in IRQ 7 after its 41736 bytes, and the handler starts the next at once.
    ASSERT_EQ(seen.irq7_times.size() + 1, seen.pass_starts.size());
    for (size_t n = 1; n < seen.pass_starts.size(); ++n) {
        const pc::TimeNs end = seen.pass_starts[n - 1] + kSampleBytes * kPeriodNs;
        EXPECT_GE(seen.irq7_times[n - 1], end);
        EXPECT_LT(seen.pass_starts[n] - end, 60 * pc::kNsPerUs);
    }
    // Until the last frame: the last pass began less than a pass before the end; then D0h, D3h.
    EXPECT_LT(seen.end_ns - seen.pass_starts.back(), kSampleBytes * kPeriodNs);
    EXPECT_EQ(seen.dsp_bytes_after_end, (std::vector<uint32_t>{0xd0, 0xd3}));
}

// The sound as the sample: each pass's bytes held 90 us each, from its start.
double CorrelationWithSample(const Observed& seen, pc::TimeNs from_ns, pc::TimeNs to_ns) {
    const std::vector<uint8_t> sample = ReadBinFile("COLOSSUS.DGT");
    const auto first = static_cast<size_t>(from_ns * 48 / 1'000'000);
    const auto count = static_cast<size_t>((to_ns - from_ns) * 48 / 1'000'000);
    constexpr size_t kLags = 100;
    if (seen.audio.size() < first + count + kLags) return -2;
    std::vector<double> expected(count);
    for (size_t n = 0; n < count; ++n) {
        const pc::TimeNs t = static_cast<pc::TimeNs>((first + n) * 1'000'000 / 48);
        size_t pass = 0;
        while (pass + 1 < seen.pass_starts.size() && seen.pass_starts[pass + 1] <= t) ++pass;
        const auto k = static_cast<size_t>((t - seen.pass_starts[pass]) / kPeriodNs);
        expected[n] = sample[std::min(k, sample.size() - 1)] - 128.0;
    }
    double best = -1;
    for (size_t lag = 0; lag < kLags; ++lag) {
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (size_t n = 0; n < count; ++n) {
            const double x = expected[n], y = seen.audio[first + n + lag];
            sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
        }
        const double c = static_cast<double>(count);
        const double den = std::sqrt((sxx - sx * sx / c) * (syy - sy * sy / c));
        if (den > 0) best = std::max(best, (sxy - sx * sy / c) / den);
    }
    return best;
}

void TheSoundIsTheSampleFrom711On(const Observed& seen) {
    ASSERT_GE(seen.pass_starts.size(), 3u);
    const pc::TimeNs start = seen.pass_starts[0];
    const auto start_sample = static_cast<size_t>(start * 48 / 1'000'000);
    ASSERT_LT(start_sample, seen.audio.size());
    EXPECT_TRUE(std::all_of(seen.audio.begin(),
                            seen.audio.begin() + static_cast<long>(start_sample),
                            [](int16_t s) { return s == 0; }))
        << "nothing is heard before position 711";
    const pc::TimeNs second = pc::kNsPerSecond;
    EXPECT_GT(CorrelationWithSample(seen, start + second / 10, start + second), 0.98);
    const pc::TimeNs seam = seen.pass_starts[1];
    EXPECT_GT(CorrelationWithSample(seen, seam - second / 2, seam + second / 2), 0.98)
        << "across a restart";
    EXPECT_GT(CorrelationWithSample(seen, seen.end_ns - 2 * second, seen.end_ns - second), 0.98);
}

// One run through the whole message with the card (a run takes long in the sanitizer build,
// so its checks share it), and one without the card, with keys and Ctrl-Break pressed: the
// same pictures, no sound, the keys still in the BIOS buffer afterwards.
TEST(ColossusRun, TheWholeMessageWithAndWithoutTheCard) {
    const Observed seen = RunWhole(true, false);
    for (const auto& [what, check] : std::vector<std::pair<const char*, void (*)(const Observed&)>>{
             {"every engine frame as the rules say", ShowsEveryEngineFrameAsTheRulesSay},
             {"each phase's scan-line height and glyph frames",
              EachPhaseHasItsScanLineHeightAndGlyphFrames},
             {"the split bounce over positions 527 to 591",
              TheSplitBouncesOnlyOverPositions527To591},
             {"the DSP gets the sample by DMA from 711 to the end",
              TheDspGetsTheSampleByDmaFrom711ToTheEnd},
             {"the sound is the sample from 711 on", TheSoundIsTheSampleFrom711On}}) {
        SCOPED_TRACE(what);
        check(seen);
    }

    const Observed silent = RunWhole(false, true);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.text, "Thanks for running Colossus from ZEPHYRIA...\n");
    EXPECT_TRUE(silent.picture_hashes == seen.picture_hashes) << "the same pictures";
    EXPECT_EQ(silent.strip_mismatches, 0);
    EXPECT_TRUE(
        std::all_of(silent.audio.begin(), silent.audio.end(), [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(silent.pass_starts.empty());
    EXPECT_TRUE(silent.keys_left) << "keys are not read";
}

}  // namespace
