// A headless run without --seconds or --frames never runs for ever: once its scripted keys are
// all sent (from its start without --keys) it says once that it stops 300 s of machine time
// later and how to set its length, and there it stops with every output written and a note.
// A program that ends before that ends as it would; --seconds or --frames replaces the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "tests/support/process.h"

namespace {

// The seconds of sound in the run's WAV: where the run ended.
double WavSeconds(const std::string& path) {
    std::vector<int16_t> samples;
    int rate_hz = 0;
    std::string error;
    EXPECT_TRUE(host::ReadWav(path, samples, rate_hz, error)) << error;
    return static_cast<double>(samples.size()) / 48'000;
}

std::string Limit(const char* at, bool after_keys) {
    return std::string("endless: ") +
           (after_keys ? "the scripted keys are all sent; without --seconds or --frames this "
                         "headless run stops "
                       : "without --seconds or --frames this headless run stops ") +
           "300 s of machine time later, at " + at +
           " s; --seconds S or --frames N sets its length\n";
}

std::string Stopped(const char* at) {
    return std::string("endless: note: the run stopped at its default limit, at ") + at +
           " s of machine time\n";
}

TEST(DefaultLimit, AHeadlessRunWithoutALengthStops300SecondsAfterItsLastKey) {
    const test_support::ScratchDir scratch;
    const std::filesystem::path& dir = scratch.Path();
    const struct {
        const char* options;
        int status;
        std::string err;
        double seconds;  // where it ended (the WAV's length); < 0: before 2 s
    } cases[] = {
        // The endless probe waits for a key for ever; Shift pressed or Ctrl gives it none.
        {"", 0, Limit("300.0", false) + Stopped("300.0"), 300},
        {"--keys f10:+Shift,0.5:+Ctrl", 0, Limit("300.5", true) + Stopped("300.5"), 300.5},
        {"--keys 1:a", 'a', Limit("301.0", true), -1},
        {"--seconds 2", 0, "", 2},
        {"--frames 5 --keys 1:a", 0,
         "endless: note: the run ended before the moment of the key 1:a; it was not sent\n", -1},
    };
    for (const auto& c : cases) {
        const std::string wav = (dir / "run.wav").string();
        const test_support::Process r = test_support::Shell(
            std::string("'") + ENDLESS_PATH + "' --headless --clock 0 --wav run.wav " + c.options +
                " >/dev/null",
            dir);
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_EQ(r.err, c.err) << c.options;
        if (c.seconds >= 0) {
            EXPECT_EQ(WavSeconds(wav), c.seconds) << c.options;
        } else {
            EXPECT_LT(WavSeconds(wav), 2) << c.options;
        }
    }
}

}  // namespace
