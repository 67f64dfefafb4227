// The built executable, run from the command line as a user would: headless, with an EMS
// driver, scripted keys, a screenshot and a WAV.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/common/image_io.h"
#include "tests/programs/executable_run.h"
#include "tests/programs/tapestry/tapestry_harness.h"

namespace {

namespace fs = std::filesystem;

TEST(TapestryExecutable, HeadlessRunPrintsTheStartScreenAndScrollsTheText) {
    const test_support::ScratchDir dir;
    const test_support::Process run = program_test::RunExecutable(
        dir.Path(), "tapestry",
        "--headless --ems --clock 3600 --keys f5:Space,f300:Esc --screenshot f200:a.png "
        "--wav a.wav");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "TAPESTRY  par  Zephyria.\n------------------------\n"
              "Curseur Haut: défilement haut\nCurseur Bas.: défilement bas \n"
              "Autre touche: stabiliser     \nEscape......: terminer       \n"
              "\nPour un fonctionnement optimal, veuillez\n   enlever le pilote  de mémoire EMS!\n"
              "\nAppuyer sur une touche pour démarrer...\n");

    // Frame 200 shows the text some 190 rows into the scroll: find the scroll position that
    // matches it best; only the stars and bars (79 pixels) may differ from the text.
    pc::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng((dir / "a.png").string(), frame, error)) << error;
    ASSERT_EQ(frame.width, 360);
    ASSERT_EQ(frame.height, 480);
    const std::vector<uint8_t> font = tapestry_test::ReadBinFile("TAPESTRY.F14");
    int best = frame.width * frame.height;
    int text_pixels = 0;
    for (int start = 100; start < 300; ++start) {
        int differ = 0;
        int lit = 0;
        for (int y = 0; y < 480 && differ < best; ++y) {
            for (int x = 0; x < 360; ++x) {
                const bool text = tapestry_test::TextPixel(font, start + y, x) != 0;
                lit += text;
                differ += text != ((frame.At(x, y) & 0xffffff) != 0);
            }
        }
        if (differ < best) {
            best = differ;
            text_pixels = lit;
        }
    }
    EXPECT_LE(best, 79);
    EXPECT_GT(text_pixels, 2000);

    std::vector<int16_t> samples;
    int rate_hz = 0;
    ASSERT_TRUE(host::ReadWav((dir / "a.wav").string(), samples, rate_hz, error)) << error;
    EXPECT_EQ(rate_hz, 48000);
    int loud = 0;
    for (const int16_t s : samples) loud += s > 2000 || s < -2000;
    EXPECT_GT(loud, 48000);  // a second or more of music in the run's five seconds
}

}  // namespace
