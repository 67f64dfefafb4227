// Colossus's start-up: each failure's message in text mode with exit code 0, in the order of
// the checks; a read error on a file that opened with the right size; the sample block's place;
// the files in memory; the palette without entry 255; the Ctrl-Break stub; the split and the
// Sound Blaster probe; and what the exit puts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "kit/sound/dma_player.h"
#include "kit/sound/sound_blaster.h"
#include "platform/pc/firmware/dos.h"
#include "platform/pc/firmware/heap.h"
#include "tests/programs/colossus/colossus_harness.h"

namespace {

using namespace colossus_test;
namespace fs = std::filesystem;

constexpr const char* kPictureMessage = "COLIMG.RAW file is missing or corrupted!";
constexpr const char* kSampleMessage = "COLOSSUS.DGT file is missing or corrupted!";

struct Ending {
    int status = -1;
    std::string text;
    std::string first_row;
    uint8_t mode = 0;
    uint32_t heap_used = 0;
    uint16_t spacers = 0;
};

// Runs until the program ends (or the engine has drawn its first frame) and notes how it ended.
Ending RunStartUp(const pc::MachineConfig& config,
                  const std::function<void(ColossusRun&)>& before = {}) {
    ColossusRun run(Colossus(), config);
    if (before) before(run);
    Ending ending;
    ending.status = run.Run([](ColossusRun& r, const pc::Frame&) {
        if (col::TextPosition == 1 && col::GlyphColumn == 3) r.Stop();  // the first frame
    });
    ending.text = run.Text();
    ending.first_row = run.TextScreen().substr(0, run.TextScreen().find('\n'));
    ending.mode = run.VideoMode();
    const pc::Heap& heap = run.Machine().Dos().ProgramHeap();
    ending.heap_used = heap.Top() - heap.Base();
    ending.spacers = col::SpacerBlocks;
    return ending;
}

void ExpectFailure(const Ending& ending, const std::string& message) {
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.text, message + "\n");
    EXPECT_EQ(ending.first_row, message) << "on the text screen, on a line of its own";
    EXPECT_EQ(ending.mode, 0x03);
}

TEST(ColossusStartUp, EachFailureEndsWithItsMessageInTextMode) {
    struct Case {
        const char* what;
        long picture_size;  // -2: no file
        long sample_size;
        uint32_t heap_bytes;
        pc::DisplayAdapter display;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"an EGA", 64768, 41736, 0, pc::DisplayAdapter::kEga, "Wrong video type, VGA needed!"},
        {"no display", -2, -2, 0, pc::DisplayAdapter::kNone, "Wrong video type, VGA needed!"},
        {"both files missing", -2, -2, 0, pc::DisplayAdapter::kVga, kPictureMessage},
        {"no picture", -2, 41736, 0, pc::DisplayAdapter::kVga, kPictureMessage},
        {"a picture a byte short", 64767, 41736, 0, pc::DisplayAdapter::kVga, kPictureMessage},
        {"a picture a byte long", 64769, 41736, 0, pc::DisplayAdapter::kVga, kPictureMessage},
        {"room for one picture block", 64768, 41736, 100000, pc::DisplayAdapter::kVga,
         "Not enough memory!"},
        // The three blocks fit, the spacers do not.
        {"no room for the spacers", 64768, 41736, 2 * 65008 + 41736 + 400, pc::DisplayAdapter::kVga,
         "Not enough memory!"},
        {"a sample a byte short", 64768, 41735, 0, pc::DisplayAdapter::kVga, kSampleMessage},
        {"no sample", 64768, -2, 0, pc::DisplayAdapter::kVga, kSampleMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataDir dir;
        if (c.picture_size != -2) dir.Put("COLIMG.RAW", c.picture_size);
        if (c.sample_size != -2) dir.Put("COLOSSUS.DGT", c.sample_size);
        pc::MachineConfig config = dir.Config();
        config.heap_bytes = c.heap_bytes ? c.heap_bytes : config.heap_bytes;
        config.display = c.display;
        const Ending ending = RunStartUp(config);
        ExpectFailure(ending, c.message);
        if (c.message == kSampleMessage) {
            // After the mode switch and all three allocations, the sample block placed.
            EXPECT_EQ(ending.heap_used, 2 * 65008u + ending.spacers * 8u + 41736u);
            EXPECT_GT(ending.spacers, 0);
        }
    }
}

// Cuts a file short as soon as the program holds it open: the open and the size check have
// passed, and the read that follows comes up short. An event every 2 us of machine time looks
// at the process's open files (a file service call costs 10 us).
class TruncateOnceOpen {
public:
    TruncateOnceOpen(ColossusRun& run, const fs::path& path)
        : m_run(run), m_target(fs::canonical(path).string()) {
        m_run.Machine().Events().Schedule(0, [this] { Check(); });
    }

private:
    void Check() {
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(fd.path(), ec).string() == m_target) {
                fs::resize_file(m_target, 1000);
                return;
            }
        }
        m_run.Machine().Events().Schedule(m_run.Machine().Now() + 2000, [this] { Check(); });
    }
    ColossusRun& m_run;
    std::string m_target;
};

TEST(ColossusStartUp, AReadErrorAfterARightSizeEndsWithTheFilesMessageInTextMode) {
    for (const char* file : {"COLIMG.RAW", "COLOSSUS.DGT"}) {
        SCOPED_TRACE(file);
        DataDir dir;
        dir.Put("COLIMG.RAW");
        dir.Put("COLOSSUS.DGT");
        const fs::path path = dir.Path(file);
        std::optional<TruncateOnceOpen> truncate;
        const Ending ending = RunStartUp(
            dir.Config(), [&truncate, &path](ColossusRun& run) { truncate.emplace(run, path); });
        EXPECT_EQ(fs::file_size(path), 1000u) << "the file was cut while open";
        EXPECT_GE(ending.heap_used, 2 * 65008u + 41736u) << "after the size check had passed";
        ExpectFailure(ending, file == std::string("COLIMG.RAW") ? kPictureMessage : kSampleMessage);
    }
}

TEST(ColossusStartUp, PlacesTheSampleLoadsTheFilesAndThePaletteWithoutEntry255) {
    for (const bool card : {true, false}) {
        SCOPED_TRACE(card ? "with the card" : "without");
        ColossusRun run(Colossus(), ColossusConfig(card));
        std::optional<std::array<uint8_t, 3>> entry_255_after_mode_set;
        std::optional<int> split_during_probe;
        run.Run([&](ColossusRun& r, const pc::Frame&) {
            if (r.VideoMode() == 0x13 && !entry_255_after_mode_set) {
                entry_255_after_mode_set = r.DacEntry(255);
            }
            if (kit::sound::SoundBlasterBase == 0x240 && !split_during_probe) {
                split_during_probe = r.CrtcRegister(0x18) | (r.CrtcRegister(0x07) & 0x10) << 4 |
                                     (r.CrtcRegister(0x09) & 0x40) << 3;
            }
            if (col::TextPosition == 1 && col::GlyphColumn == 3) r.Stop();  // the first frame
        });
        pc::Machine& m = run.Machine();
        // The sample block: first placed after the two 65001-byte blocks (65008 on the heap),
        // then 8 bytes higher per spacer until its low 16 bits are at most 23000.
        const uint32_t first = m.Dos().ProgramHeap().Base() + 2 * 65008;
        uint32_t expected = first;
        uint16_t spacers = 0;
        while ((expected & 0xffff) > 23000) expected += 8, ++spacers;
        const uint32_t block = platform::Linear(kit::sound::DmaSampleBuffer);
        EXPECT_EQ(block, expected);
        EXPECT_EQ(col::SpacerBlocks, spacers);
        EXPECT_GT(spacers, 0);
        EXPECT_LE(block & 0xffff, 23000u);
        EXPECT_EQ(block >> 16, (block + 41735) >> 16) << "one 64 KB page";

        const std::vector<uint8_t> picture = ReadBinFile("COLIMG.RAW");
        const std::vector<uint8_t> sample = ReadBinFile("COLOSSUS.DGT");
        const uint8_t* ram = m.Memory().Raw();
        EXPECT_TRUE(std::equal(sample.begin(), sample.end(), ram + block));
        EXPECT_TRUE(
            std::equal(picture.begin(), picture.end(), ram + platform::Linear(col::FontPicture)));
        EXPECT_TRUE(std::equal(picture.begin() + 64000, picture.end(), col::PictureColors.begin()));

        // Entries 0 to 254 from the picture (241 to 252 show the ramp, as the picture does);
        // 255 keeps the mode set's colour, not the picture's.
        for (int e = 0; e < 255; ++e) {
            if (e >= 241 && e <= 252) continue;
            const std::array<uint8_t, 3> expected_rgb = {
                picture[static_cast<size_t>(64000 + 3 * e)],
                picture[static_cast<size_t>(64001 + 3 * e)],
                picture[static_cast<size_t>(64002 + 3 * e)]};
            EXPECT_EQ(run.DacEntry(e), expected_rgb) << e;
        }
        ASSERT_TRUE(entry_255_after_mode_set);
        EXPECT_EQ(run.DacEntry(255), *entry_255_after_mode_set);
        EXPECT_NE(run.DacEntry(255),
                  (std::array<uint8_t, 3>{picture[64765], picture[64766], picture[64767]}));

        EXPECT_EQ(m.ReadVector(0x1b), platform::RegisterInterruptHandler(&col::CtrlBreakStub));
        EXPECT_NE(col::SavedCtrlBreakVector, m.ReadVector(0x1b));
        EXPECT_EQ(col::SoundEnabled, card ? 1 : 0);
        EXPECT_EQ(kit::sound::SoundBlasterBase, card ? 0x220 : 0x260)
            << "the probe stops at the card, else at the last digit";
        if (!card) {
            ASSERT_TRUE(split_during_probe);
            EXPECT_EQ(*split_during_probe, 400) << "the split below the screen during the probe";
        }
    }
}

// The exit puts back vector 1Bh and, with the card, vector 0Fh with IRQ 7 masked.
TEST(ColossusStartUp, TheExitPutsTheVectorsBack) {
    ColossusRun run(Colossus(), ColossusConfig(true), ColossusRun::Sound::kNotMixed);
    run.SetWantsPictures(false);
    const platform::FarPtr break_vector = run.Machine().ReadVector(0x1b);
    const platform::FarPtr irq7_vector = run.Machine().ReadVector(0x0f);
    bool stub_in_place = false;
    run.Run([&](ColossusRun& r, const pc::Frame&) {
        if (col::TextPosition == 100) {
            stub_in_place = r.Machine().ReadVector(0x1b) ==
                            platform::RegisterInterruptHandler(&col::CtrlBreakStub);
        }
    });
    EXPECT_TRUE(stub_in_place);
    EXPECT_EQ(run.Machine().ReadVector(0x1b), break_vector);
    EXPECT_EQ(run.Machine().ReadVector(0x0f), irq7_vector);
    EXPECT_EQ(run.Machine().Ports().Read(0x21) & 0x80, 0x80);
    EXPECT_EQ(run.Text(), "Thanks for running Colossus from ZEPHYRIA...\n");
}

}  // namespace
