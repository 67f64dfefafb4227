// SKIMMER end to end on a headless machine, each case from a small fixture file: the start-up
// messages, the loading of DOS text files, the banner, the scroll with its keys, display lag,
// margins and counter, the breaks, and the exit with its fade.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/interface/text.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/firmware/bios.h"
#include "platform/pc/firmware/dos.h"
#include "platform/pc/firmware/heap.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/vga/vga.h"
#include "tests/programs/skimmer/skimmer_harness.h"

namespace {

using namespace skimmer_test;
namespace sk = programs::skimmer;
using program_test::kCtrl;
using program_test::kDown;
using program_test::kEsc;
using program_test::kH;
using program_test::kP;
using program_test::kShift;
using program_test::kSpace;
using program_test::kUp;

bool InModeY(ProgramRun& r) { return r.VideoMode() == 0x13; }

// The banner is up: mode Y with the panel colour loaded (the banner follows at once).
bool BannerUp(ProgramRun& r) {
    return InModeY(r) && r.DacEntry(245) == std::array<uint8_t, 3>{0, 28, 37};
}

// The display start as a logical row, when it is that of `row` (rows wrap in the 64 KB window).
bool DisplayAtRow(ProgramRun& r, int row) {
    return r.DisplayStart() == static_cast<uint16_t>(90 * row);
}

// Lines 1 to n: "Ligne n" and a pattern that differs from line to line.
std::string NumberedLines(int n, const char* end = "\r\n") {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "Ligne " + std::to_string(i) + " -" +
                std::string(static_cast<size_t>(i % 37), '*') + end;
    return text;
}
std::vector<std::string> NumberedListing(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back("Ligne " + std::to_string(i) + " -" +
                        std::string(static_cast<size_t>(i % 37), '*'));
    return Padded(lines);
}

// ---- start-up messages
// ---------------------------------------------------------------------------

struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // code page 437
    enum class Setup { kNone, kNoFont, kShortFont, kEga, kDirectory, kFifo } setup = Setup::kNone;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class MessageTest : public testing::TestWithParam<MessageCase> {};

// Each ends at once with its one line in text mode and exit code 0; mode Y is never set.
TEST_P(MessageTest, EndsInTextModeWithItsMessage) {
    const MessageCase& c = GetParam();
    Fixtures files;
    files.Write("TEXTE.TXT", "Bonjour\r\n");
    pc::MachineConfig config = SkimmerConfig(files.Dir(), c.args);
    switch (c.setup) {
        case MessageCase::Setup::kNoFont:
            config.data_dir = files.Dir().string();
            config.more_data_dirs.clear();
            break;
        case MessageCase::Setup::kShortFont: {
            std::vector<uint8_t> font = program_test::ReadBinFile("SKIMMER.F14");
            font.pop_back();
            files.Write("SKIMMER.F14", std::string(font.begin(), font.end()));
            config.data_dir = files.Dir().string();
            config.more_data_dirs.clear();
            break;
        }
        case MessageCase::Setup::kEga:
            config.display = pc::DisplayAdapter::kEga;
            break;
        case MessageCase::Setup::kDirectory:
            std::filesystem::create_directory(files.Dir() / "DOSSIER");
            break;
        case MessageCase::Setup::kFifo:
            ASSERT_EQ(::mkfifo((files.Dir() / "TUBE").c_str(), 0600), 0);
            break;
        case MessageCase::Setup::kNone:
            break;
    }
    if (c.args == std::vector<std::string>{"/proc/self/mem"} && !std::ifstream("/proc/self/mem")) {
        GTEST_SKIP() << "no /proc/self/mem to read";
    }
    ProgramRun run(Skimmer(), config);
    bool left_text_mode = false;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame& frame) {
        left_text_mode |= r.VideoMode() != 3;
        if (frame.number == 600) r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(run.Frames(), 600u) << "the program did not end by itself";
    EXPECT_FALSE(left_text_mode);
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(run.TextScreenRow(0).substr(0, c.message.size()), c.message);
    EXPECT_EQ(run.TextScreenRow(1), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageTest,
    testing::Values(
        MessageCase{"NoArgument", {}, "Utilisation: SKIMMER NomFichier"},
        MessageCase{"MissingFile", {"absent.txt"}, "absent.txt: fichier inexistant!"},
        MessageCase{"Directory",
                    {"DOSSIER"},
                    "DOSSIER: fichier inexistant!",
                    MessageCase::Setup::kDirectory},
        MessageCase{"Fifo", {"TUBE"}, "TUBE: fichier inexistant!", MessageCase::Setup::kFifo},
        MessageCase{"Device", {"/dev/zero"}, "/dev/zero: fichier inexistant!"},
        MessageCase{"MissingFont",
                    {"TEXTE.TXT"},
                    "Skimmer.F14: police inexistante!",
                    MessageCase::Setup::kNoFont},
        MessageCase{"ShortFont",
                    {"texte.txt"},
                    "Skimmer.F14: police inexistante!",
                    MessageCase::Setup::kShortFont},
        MessageCase{"NoVga",
                    {"TEXTE.TXT"},
                    "Carte VGA non d\x82tect\x82"
                    "e!",
                    MessageCase::Setup::kEga},
        MessageCase{"ReadError", {"/proc/self/mem"}, "/proc/self/mem: erreur de lecture!"}),
    [](const testing::TestParamInfo<MessageCase>& param) { return param.param.name; });

TEST(Skimmer, EchoesTheMessagesWithTheArgumentAsTyped) {
    Fixtures files;
    ProgramRun run(Skimmer(), SkimmerConfig(files.Dir(), {"Sous\\Dossier\\Absent.Txt", "x"}));
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(WithoutCr(run.Text()), "Sous\\Dossier\\Absent.Txt: fichier inexistant!\n");
}

// ---- listings ----------------------------------------------------------------------------------

// Runs a listing: waits for the banner, dismisses it with `dismiss`, then lets `scroll` act at
// every frame of the scroller, numbered from 1 (the frame after the first pass), until it stops
// the run. The scroller runs once its counter text is set.
int RunListing(ProgramRun& run, const std::function<void(ProgramRun&, int)>& scroll,
               pc::KeyCode dismiss = kSpace, pc::KeyCode modifier = {}) {
    int banner_frames = 0;
    int scroller_frames = 0;
    return run.Run([&](ProgramRun& r, const pc::Frame&) {
        if (banner_frames < 5) {
            if (BannerUp(r) && ++banner_frames == 5) r.Tap(dismiss, modifier);
            return;
        }
        if (!sk::CounterText.empty()) scroll(r, ++scroller_frames);
    });
}

TEST(Skimmer, EmptyFileShowsThePanelAndTheCounterAndNoKeyScrolls) {
    Fixtures files;
    ProgramRun run(Skimmer(), SkimmerConfig(files.Dir(), {files.Write("VIDE.TXT", "")}));
    const int status = RunListing(run, [&](ProgramRun& r, int frame) {
        if (frame == 10) r.Tap(kDown);
        if (frame == 20) r.Tap(kUp);
        if (frame == 30) r.Tap(kP, kShift);
        if (frame == 40) {
            EXPECT_EQ(sk::LineCount, 0);
            EXPECT_EQ(sk::ScrollRow, 0);
            EXPECT_EQ(r.DisplayStart(), 0);
            EXPECT_EQ(sk::CounterText, "  1");
            ExpectWindow(r, 0, {}, "empty file");
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(Skimmer, TenLinesRiseToScrollRow139AndStop) {
    Fixtures files;
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("DIX.TXT", NumberedLines(10))}));
    int held = 0;
    const int status = RunListing(run, [&](ProgramRun& r, int frame) {
        // One row a frame from the first pass on.
        if (sk::ScrollRow < 139) {
            EXPECT_EQ(sk::ScrollRow, frame) << frame;
        }
        if (sk::ScrollRow == 70) ExpectWindow(r, 69, NumberedListing(10), "rising");
        if (sk::ScrollRow == 139 && ++held == 5) r.Tap(kH, kShift);
        if (held == 30) {
            EXPECT_EQ(sk::ScrollRow, 139) << "'H' does nothing below 35 lines";
            EXPECT_TRUE(DisplayAtRow(r, 138));
            ExpectWindow(r, 138, NumberedListing(10), "held at the end");
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sk::LineCount, 10);
}

// Lines that show the loading rules: a long line cut at 80, a short one padded, a tab and code
// page 437 letters kept, a lone LF and a lone CR, blank lines, and a Ctrl-Z that ends the text.
TEST(Skimmer, ReadsDosTextLines) {
    Fixtures files;
    const std::string long_line(60, 'a');
    const std::string text = std::string(100, '0').replace(80, 20, std::string(20, 'X')) + "\r\n" +
                             "abc\r\n" + "\tcol\x82\x8a\x85\x87\x88\xb3\xc4\xdb\r\n" +
                             "un\ndeux\r\n" + "seul\r" + "\r\n" + "\r\n" + "fin\x1a" +
                             "ignored\r\nignored\r\n";
    const std::vector<std::string> lines =
        Padded({std::string(80, '0'), "abc", "\tcol\x82\x8a\x85\x87\x88\xb3\xc4\xdb", "un\ndeux",
                "seul", "", "", "fin"});
    ProgramRun run(Skimmer(), SkimmerConfig(files.Dir(), {files.Write("DOS.TXT", text)}));
    const int status = RunListing(run, [&](ProgramRun& r, int) {
        if (sk::ScrollRow == 14 * 8 - 1) {
            ExpectWindow(r, 14 * 8 - 2, lines, "DOS text lines");
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sk::LineCount, 8);
}

TEST(Skimmer, AFileWithLineFeedsOnlyIsOneLine) {
    Fixtures files;
    const std::string text = NumberedLines(9, "\n");
    ProgramRun run(Skimmer(), SkimmerConfig(files.Dir(), {files.Write("UNIX.TXT", text)}));
    const int status = RunListing(run, [&](ProgramRun& r, int) {
        if (sk::ScrollRow == 13) {
            ExpectWindow(r, 12, Padded({text.substr(0, 80)}), "one line, line feeds as glyph 10");
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sk::LineCount, 1);
}

TEST(Skimmer, ListsTheFirst999LinesOf1200) {
    Fixtures files;
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("LONG.TXT", NumberedLines(1200))}),
                   ProgramRun::Sound::kNotMixed);
    int held = 0;
    int highest = 0;
    const int status = RunListing(run, [&](ProgramRun& r, int frame) {
        if (frame == 1) r.SetWantsPictures(false);
        if (frame == 3) r.Tap(kSpace);  // fast mode to the end
        highest = std::max(highest, std::stoi(sk::CounterText));
        if (sk::ScrollRow == 14 * 999 - 1 && ++held == 3) {
            ExpectWindow(r, 14 * 999 - 2, NumberedListing(999), "the end of line 999");
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sk::LineCount, 999);
    EXPECT_EQ(highest, 999);
}

// The heap test: with room for 17 line blocks after the font, 17 lines are listed.
TEST(Skimmer, StopsLoadingWhenTheHeapRunsShort) {
    Fixtures files;
    pc::MachineConfig config =
        SkimmerConfig(files.Dir(), {files.Write("T.TXT", NumberedLines(30))});
    config.heap_bytes = 3584 + 17 * 88 + 80;
    ProgramRun run(Skimmer(), config);
    bool checked = false;
    const int status = RunListing(run, [&](ProgramRun& r, int) {
        if (sk::ScrollRow == 14 * 17 - 1 && !checked) {
            ExpectWindow(r, 14 * 17 - 2, NumberedListing(17), "17 lines");
            r.Tap(kEsc);
            checked = true;
        }
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sk::LineCount, 17);
    EXPECT_EQ(WithoutCr(run.Text()), "I'm a FACADE program!\n");
}

// ---- the banner
// ----------------------------------------------------------------------------------

struct Caption {
    int x;
    int y;
    std::string text;  // code page 437
    uint8_t colour;
};

std::vector<Caption> BannerCaptions(bool ems) {
    std::vector<Caption> captions = {
        {124, 139, "-= SK (Skimmer) v1.0 =-", 255},
        {124, 159, "     par Zephyria", 255},
        {122, 190,
         "Curseur Haut: d\x82"
         "filement haut",
         255},
        {122, 210,
         "Curseur Bas.: d\x82"
         "filement bas",
         255},
        {122, 230, "Espace......: lent/rapide", 255},
        {122, 250, "Autre touche: stabiliser", 255},
        {122, 270, "Escape......: terminer", 255},
        {108, 290, "999 lignes de 80 caract\x8ares maximum!", 246},
    };
    if (ems) {
        captions.push_back({100, 330, "Pour un fonctionnement optimal, veuillez", 12});
        captions.push_back({100, 344, "   enlever le pilote  de memoire EMS!", 12});
    }
    return captions;
}

class BannerTest : public testing::TestWithParam<bool> {};

// The panel with its captions: each a black shadow at (x, y + 2) under the text at (x + 1, y),
// 4 pixels a character; the EMS notice in light red only with an EMS driver; the scheme and the
// panel colour in the DAC.
TEST_P(BannerTest, ShowsThePanelWithItsCaptions) {
    const bool ems = GetParam();
    Fixtures files;
    pc::MachineConfig config = SkimmerConfig(files.Dir(), {files.Write("B.TXT", "x\r\n")});
    config.ems = ems;
    ProgramRun run(Skimmer(), config);
    const std::vector<uint8_t> font = program_test::ReadBinFile("SKIMMER.F14");
    ASSERT_EQ(font.size(), 3584u);
    int banner_frames = 0;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame&) {
        if (!BannerUp(r) || ++banner_frames < 5) return;
        // The face colour inside the inner bevel, captions painted over it in drawing order.
        std::vector<uint8_t> field(360 * 480, 245);
        auto paint = [&](int x0, int y0, const std::string& text, uint8_t colour) {
            for (size_t i = 0; i < text.size(); ++i) {
                const auto code = static_cast<uint8_t>(text[i]);
                for (int row = 0; row < 14; ++row) {
                    for (int c = 0; c < 4; ++c) {
                        if ((font[static_cast<size_t>(14 * code + row)] >> (7 - c)) & 1) {
                            field[static_cast<size_t>((y0 + row) * 360 + x0 +
                                                      4 * static_cast<int>(i) + c)] = colour;
                        }
                    }
                }
            }
        };
        for (const Caption& caption : BannerCaptions(ems)) {
            paint(caption.x, caption.y + 2, caption.text, 0);
            paint(caption.x + 1, caption.y, caption.text, caption.colour);
        }
        const auto planes = r.Planes();
        int mismatches = 0;
        std::string first;
        for (int y = 135; y <= 361; ++y) {
            for (int x = 98; x <= 261; ++x) {
                const uint8_t actual =
                    planes[static_cast<size_t>(x & 3)][static_cast<size_t>(90 * y + x / 4)];
                const uint8_t expected = field[static_cast<size_t>(y * 360 + x)];
                if (actual != expected && ++mismatches <= 5) {
                    first += " (" + std::to_string(x) + "," + std::to_string(y) +
                             "): " + std::to_string(actual) + " not " + std::to_string(expected);
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << first;
        // The bevels and the black screen around the panel.
        auto at = [&](int x, int y) {
            return planes[static_cast<size_t>(x & 3)][static_cast<size_t>(90 * y + x / 4)];
        };
        EXPECT_EQ(at(150, 129), 252);
        EXPECT_EQ(at(95, 200), 254);
        EXPECT_EQ(at(264, 367), 252);
        EXPECT_EQ(at(97, 200), 252);
        EXPECT_EQ(at(262, 200), 254);
        EXPECT_EQ(at(94, 200), 0);
        EXPECT_EQ(at(150, 368), 0);
        const std::array<std::array<uint8_t, 3>, 10> scheme = {{{63, 54, 45},
                                                                {44, 40, 33},
                                                                {38, 34, 27},
                                                                {32, 28, 21},
                                                                {26, 22, 15},
                                                                {20, 16, 9},
                                                                {45, 45, 45},
                                                                {32, 32, 32},
                                                                {18, 18, 18},
                                                                {63, 63, 63}}};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(r.DacEntry(246 + i), scheme[static_cast<size_t>(i)]);
        EXPECT_EQ(r.DacEntry(12), (std::array<uint8_t, 3>{63, 21, 21}));
        r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(banner_frames, 5);
}

INSTANTIATE_TEST_SUITE_P(Ems, BannerTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "WithEms" : "WithoutEms";
                         });

// Down to the end, up (with a reversal on the way) to the top, one step down, then Escape: the
// display start lags the scroll row by one in the step's direction; the window holds the text
// at every check; row 478 stays in the panel colour; the exit fades in 128 retraces, releases
// everything and puts back vector 9 and the Print Screen byte.
TEST(Skimmer, ScrollsDownAndBackToTheTopThenFadesOut) {
    Fixtures files;
    const int kLines = 60;
    const std::vector<std::string> listing = NumberedListing(kLines);
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("S.TXT", NumberedLines(kLines))}));
    const platform::FarPtr bios_keyboard = run.Machine().ReadVector(9);
    const uint32_t heap_free = run.Machine().Dos().ProgramHeap().FreeTotal();
    enum class Phase {
        kGoingDown,
        kGoingUp,
        kReversed,
        kUpAgain,
        kTop,
        kLastDown,
        kFading
    } phase = Phase::kGoingDown;
    int in_phase = 0;
    int last_row = 0;
    int direction = 1;
    std::optional<int> escape_frame;
    std::vector<uint8_t> white_levels;
    auto next = [&](Phase p) {
        phase = p;
        in_phase = 0;
    };
    const int status = RunListing(run, [&](ProgramRun& r, int frame) {
        ++in_phase;
        if (phase == Phase::kFading) {
            white_levels.push_back(r.DacEntry(255)[0]);
            return;
        }
        const int row = sk::ScrollRow;
        if (row != last_row) direction = row > last_row ? 1 : -1;
        EXPECT_TRUE(DisplayAtRow(r, row - direction)) << "frame " << frame << " row " << row;
        last_row = row;
        switch (phase) {
            case Phase::kGoingDown:
                if (row == 500) ExpectWindow(r, 499, listing, "down");
                if (row == 14 * kLines - 1 && in_phase > 14 * kLines + 3) {
                    r.Tap(kUp);
                    next(Phase::kGoingUp);
                }
                break;
            case Phase::kGoingUp:
                if (row == 600) {
                    r.Tap(kDown);
                    next(Phase::kReversed);
                }
                break;
            case Phase::kReversed:
                if (in_phase == 8) {
                    r.Tap(kUp);
                    next(Phase::kUpAgain);
                }
                break;
            case Phase::kUpAgain:
                if (row == 550) ExpectWindow(r, 551, listing, "up");
                if (row == 478) next(Phase::kTop);
                break;
            case Phase::kTop:
                if (in_phase == 4) {
                    EXPECT_TRUE(DisplayAtRow(r, 479));
                    ExpectWindow(r, 479, listing, "at the top: line 1 on the top row");
                    r.Tap(kDown);
                    next(Phase::kLastDown);
                }
                break;
            case Phase::kLastDown:
                if (row == 479) {
                    ExpectWindow(r, 478, listing, "row 478 in view, in the panel colour");
                    r.Tap(kEsc);
                    escape_frame = frame;
                    next(Phase::kFading);
                }
                break;
            case Phase::kFading:
                break;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(phase, Phase::kFading);
    // The fade: 128 retraces after the pass that read Escape (which comes a frame or two after
    // the tap), white one step darker every second retrace, 63 down to 0; then text mode at
    // once, without another frame.
    ASSERT_TRUE(escape_frame);
    ASSERT_GE(white_levels.size(), 128u);
    EXPECT_LE(white_levels.size(), 128u + 3);
    const size_t fade_start = white_levels.size() - 128;
    for (size_t i = 0; i < fade_start; ++i) EXPECT_EQ(white_levels[i], 63) << i;
    for (size_t i = 0; i < 128; ++i) {
        EXPECT_EQ(white_levels[fade_start + i], 63 - static_cast<int>(i / 2)) << i;
    }
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(WithoutCr(run.Text()), "I'm a FACADE program!\n");
    EXPECT_EQ(run.TextScreenRow(0).substr(0, 21), "I'm a FACADE program!");
    EXPECT_EQ(run.Machine().ReadVector(9), bios_keyboard);
    EXPECT_EQ(run.Machine().Memory().Raw()[0x500], 0);
    EXPECT_EQ(run.Machine().Dos().ProgramHeap().FreeTotal(), heap_free)
        << "lines and font released";
}

// Space switches to unpaced scrolling and back, keeping the direction; 'p' stops; 'P' and 'H'
// act as the arrows.
TEST(Skimmer, SpaceSwitchesThePaceAndOtherKeysStop) {
    Fixtures files;
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("K.TXT", NumberedLines(300))}));
    int step = 0;
    int mark_row = 0;
    int mark_frame = 0;
    auto mark = [&](int frame) {
        mark_row = sk::ScrollRow;
        mark_frame = frame;
        ++step;
    };
    const int status = RunListing(run, [&](ProgramRun& r, int frame) {
        const int moved = sk::ScrollRow - mark_row;
        const int frames = frame - mark_frame;
        switch (step) {
            case 0:
                if (frame == 500) {
                    EXPECT_EQ(sk::ScrollRow, 500) << "paced: one row a frame";
                    r.Tap(kSpace);
                    mark(frame);
                }
                break;
            case 1:
                if (frames == 20) {
                    EXPECT_EQ(sk::FastMode, 1);
                    EXPECT_GT(moved, 20 * 5) << "unpaced: many rows a frame, still down";
                    r.Tap(kSpace);
                    mark(frame);
                }
                break;
            case 2:
                if (frames == 10) mark(frame);
                break;
            case 3:
                if (frames == 20) {
                    EXPECT_EQ(sk::FastMode, 0);
                    EXPECT_EQ(moved, 20) << "paced again, down";
                    r.Tap(kP);  // lower-case p: another key
                    mark(frame);
                }
                break;
            case 4:
                if (frames == 5) mark(frame);
                break;
            case 5:
                if (frames == 20) {
                    EXPECT_EQ(moved, 0) << "'p' stops";
                    r.Tap(kH, kShift);
                    mark(frame);
                }
                break;
            case 6:
                if (frames == 3) mark(frame);
                break;
            case 7:
                if (frames == 20) {
                    EXPECT_EQ(moved, -20) << "'H' scrolls up";
                    r.Tap(kP, kShift);
                    mark(frame);
                }
                break;
            case 8:
                if (frames == 3) mark(frame);
                break;
            case 9:
                if (frames == 20) {
                    EXPECT_EQ(moved, 20) << "'P' scrolls down";
                    r.Stop();
                }
                break;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(step, 9);
}

TEST(Skimmer, EscapeAtTheBannerOnlyDismissesIt) {
    Fixtures files;
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("E.TXT", NumberedLines(50))}));
    const int status = RunListing(
        run,
        [&](ProgramRun& r, int frame) {
            if (frame == 30) {
                EXPECT_EQ(sk::ScrollRow, 30);
                EXPECT_TRUE(InModeY(r));
                r.Stop();
            }
        },
        kEsc);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.Text(), "");
}

// Ctrl-C and Ctrl-Break, at the banner or in the scroller: the hook comes off vector 9, Print
// Screen is allowed, text mode is back and the farewell line follows DOS's "^C".
struct BreakCase {
    const char* name;
    bool at_banner;
    bool ctrl_break;
};
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }
class BreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, EndsWithTheSystemKeysAllowedInTextMode) {
    const BreakCase& c = GetParam();
    Fixtures files;
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("B.TXT", NumberedLines(50))}));
    const platform::FarPtr bios_keyboard = run.Machine().ReadVector(9);
    const platform::FarPtr dos_break = run.Machine().ReadVector(0x23);
    int banner_frames = 0;
    int after = 0;
    auto send_break = [&](ProgramRun& r) {
        if (c.ctrl_break) {
            r.Press(kCtrl);
            r.Machine().Keyboard().PressSpecial(pc::SpecialKey::kCtrlBreak);
        } else {
            r.Tap(program_test::kC, kCtrl);
        }
    };
    const int status = run.Run([&](ProgramRun& r, const pc::Frame&) {
        if (banner_frames < 5) {
            if (BannerUp(r) && ++banner_frames == 5) {
                EXPECT_NE(r.Machine().ReadVector(9), bios_keyboard);
                EXPECT_EQ(r.Machine().Memory().Raw()[0x500], 1);
                c.at_banner ? send_break(r) : r.Tap(kSpace);
            }
            return;
        }
        if (!c.at_banner && ++after == 60) send_break(r);
        if (after > 600) r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(after, 600);
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(WithoutCr(run.Text()), "^C\nI'm a FACADE program!\n");
    EXPECT_EQ(run.Machine().ReadVector(9), bios_keyboard);
    EXPECT_EQ(run.Machine().ReadVector(0x23), dos_break);
    EXPECT_EQ(run.Machine().Memory().Raw()[0x500], 0);
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakTest,
                         testing::Values(BreakCase{"CtrlCAtTheBanner", true, false},
                                         BreakCase{"CtrlBreakAtTheBanner", true, true},
                                         BreakCase{"CtrlCInTheScroller", false, false},
                                         BreakCase{"CtrlBreakInTheScroller", false, true}),
                         [](const testing::TestParamInfo<BreakCase>& param) {
                             return param.param.name;
                         });

// While SKIMMER lists, Ctrl-Alt-Del does not restart the machine (Del only stops the scroll)
// and Print Screen does nothing.
TEST(Skimmer, BlocksCtrlAltDelAndPrintScreenWhileListing) {
    Fixtures files;
    ProgramRun run(Skimmer(),
                   SkimmerConfig(files.Dir(), {files.Write("C.TXT", NumberedLines(100))}));
    const int status = RunListing(run, [&](ProgramRun& r, int frame) {
        if (frame == 20) {
            r.Press(kCtrl);
            r.Press(program_test::kAlt);
            r.Press(program_test::kPadDel);
        }
        if (frame == 30) {
            r.Release(program_test::kPadDel);
            r.Release(program_test::kAlt);
            r.Release(kCtrl);
            r.Machine().Keyboard().PressSpecial(pc::SpecialKey::kPrintScreen);
        }
        if (frame == 32) r.Machine().Keyboard().ReleaseSpecial(pc::SpecialKey::kPrintScreen);
        if (frame == 60) {
            EXPECT_LT(sk::ScrollRow, 25) << "Del stopped the scroll";
            EXPECT_EQ(r.Machine().Bios().PrintScreenCount(), 0u);
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
}

// The kit's start-up comes first: the Sound Blaster scan and the FM chip's test and start-up
// values before any access to the VGA; then the FM chip holds its three start-up values.
TEST(Skimmer, RunsTheKitsStartUpFirst) {
    Fixtures files;
    ProgramRun run(Skimmer(), SkimmerConfig(files.Dir(), {files.Write("F.TXT", "x\r\n")}, true));
    run.Machine().EnableTrace(true, false);
    EXPECT_EQ(run.Run([](ProgramRun& r, const pc::Frame& frame) {
        if (frame.number == 30) r.Stop();
    }),
              0);
    size_t first_vga = 0;
    size_t last_fm = 0;
    size_t first_dsp = 0;
    const auto& trace = run.Machine().Trace();
    for (size_t i = trace.size(); i-- > 0;) {
        const uint32_t port = trace[i].address;
        if (trace[i].kind == pc::BusEvent::Kind::kInterrupt) continue;
        if (port >= 0x3c0 && port <= 0x3df) first_vga = i;
        if (port >= 0x210 && port <= 0x26f) first_dsp = i;
    }
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].kind != pc::BusEvent::Kind::kInterrupt &&
            (trace[i].address == 0x388 || trace[i].address == 0x389))
            last_fm = i;
    }
    EXPECT_LT(first_dsp, last_fm);
    EXPECT_LT(last_fm, first_vga);
    const pc::FmTimers* fm = run.Machine().Fm();
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->Register(0x08), 0x00);
    EXPECT_EQ(fm->Register(0x01), 0x20);
    EXPECT_EQ(fm->Register(0xbd), 0xdf);
}

}  // namespace
