// What the window tests share: a scratch folder for a run's files, one session of a script in
// its own virtual X server, and readers for the files a session leaves (text, PNG, raw sound,
// the probe's scan-code lines).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "tests/support/process.h"

namespace window_test {

namespace fs = std::filesystem;

using test_support::HaveCommand;
using test_support::ReadText;

inline std::vector<int16_t> ReadRaw16(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    return samples;
}

inline std::vector<int16_t> WithoutSilence(const std::vector<int16_t>& samples) {
    std::vector<int16_t> out;
    for (int16_t s : samples) {
        if (s != 0) out.push_back(s);
    }
    return out;
}

// Runs one session of a window script (window_session.sh, watch_session.sh) in its own virtual
// X server of 2048 x 1280: `script MODE PROBE TOOL DIR probe_options`. The probe's window closes
// when its run ends (--close-at-end), unless the session looks at what the window shows then.
inline void RunScript(const std::string& script, const std::string& mode, const fs::path& dir,
                      const std::string& environment, const std::string& probe_options,
                      bool close_at_end = true) {
    // Each test process starts its search for a free server number at its own place, so that
    // tests running side by side (with neighbouring process numbers) do not race for the same one,
    // and each session of a process at the next, so that it does not take the number of a server
    // that the session before is still shutting down.
    //
    // On a heavily loaded machine a fresh virtual server now and then refuses the probe's first
    // connection although xvfb-run saw it start; the probe then stops before its window opens
    // and leaves nothing but that line. Such a session is run once more in a new server: a
    // probe that cannot open its window at all still fails the test. This is the suite's only
    // retry, and it says so in the test's log.
    static int sessions = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int server = 200 + 10 * static_cast<int>(getpid() % 3000) + sessions++ % 10;
        const std::string command = environment + " xvfb-run -a -n " + std::to_string(server) +
                                    " -s '-screen 0 2048x1280x24' sh " + script + " " + mode +
                                    " " PROBE_PATH " " X_WINDOW_TOOL_PATH " '" + dir.string() +
                                    "' " + (close_at_end ? "--close-at-end " : "") + probe_options +
                                    " >'" + (dir / "xvfb.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "xvfb.txt");
        ASSERT_TRUE(fs::exists(dir / "status")) << ReadText(dir / "session.txt");
        const bool refused =
            ReadText(dir / "stderr.txt").find("no display is available") != std::string::npos;
        if (!refused || attempt == 1) return;
        std::cout << "[ RETRY    ] the virtual X server refused the probe in " << dir.string()
                  << "; the session runs once more in a new server (the suite's only retry)\n";
        for (const char* name : {"status", "stderr.txt", "stdout.txt", "session.txt", "xvfb.txt"})
            fs::remove(dir / name);
    }
}

inline pc::Frame LoadPng(const fs::path& path) {
    pc::Frame frame;
    std::string error;
    EXPECT_TRUE(host::ReadPng(path.string(), frame, error)) << error;
    return frame;
}

// What a headless run of the probe with `options` (after --clock 0) shows at `when`, through a
// screenshot in dir/headless.png.
inline pc::Frame HeadlessFrame(const fs::path& dir, const std::string& options,
                               const std::string& when) {
    const fs::path reference = dir / "headless.png";
    const std::string headless = std::string(PROBE_PATH) + " --headless --clock 0 " + options +
                                 " --screenshot " + when + ":'" + reference.string() +
                                 "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(headless.c_str()), 0) << headless;
    return LoadPng(reference);
}

// F12 wrote one screenshot named after the program into dir, and it is `expected`.
inline void ExpectOneScreenshotShowing(const fs::path& dir, const pc::Frame& expected) {
    int screenshots = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("probe-", 0) == 0 && entry.path().extension() == ".png") {
            ++screenshots;
            EXPECT_TRUE(LoadPng(entry.path()).pixels == expected.pixels) << name;
        }
    }
    EXPECT_EQ(screenshots, 1);
}

struct Arrival {
    int code;
    int ms;
};

// The probe's lines "scan XX T": each byte at port 60h and its millisecond.
inline std::vector<Arrival> ScanCodes(const std::string& stdout_text) {
    std::vector<Arrival> codes;
    std::istringstream lines(stdout_text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, std::regex("^scan ([0-9a-f]{2}) +(\\d+)"))) {
            codes.push_back(Arrival{std::stoi(match[1], nullptr, 16), std::stoi(match[2])});
        }
    }
    return codes;
}

// The window must show `frame` as a centred 4:3 picture with black around it. Each frame pixel is
// looked up at the centre of its footprint in the window, which sharp scaling leaves exact when a
// frame pixel covers at least two window pixels each way.
inline void ExpectWindowShows(const pc::Frame& window, const pc::Frame& frame) {
    ASSERT_GT(window.width, 0) << "no window capture";
    ASSERT_GT(frame.width, 0) << "no frame";
    int pic_w = window.width;
    int pic_h = window.width * 3 / 4;
    if (pic_h > window.height) {
        pic_h = window.height;
        pic_w = window.height * 4 / 3;
    }
    const int left = (window.width - pic_w) / 2;
    const int top = (window.height - pic_h) / 2;
    bool uniform = true;
    const std::span<const uint32_t> pixels = frame.pixels.Rgb();
    for (uint32_t p : pixels) uniform = uniform && p == pixels[0];
    ASSERT_TRUE(uniform || (pic_w >= 2 * frame.width && pic_h >= 2 * frame.height))
        << "a window of " << window.width << "x" << window.height << " is too small to check a "
        << frame.width << "x" << frame.height << " frame exactly";
    int wrong = 0;
    for (int y = 0; y < frame.height && wrong < 5; ++y) {
        for (int x = 0; x < frame.width && wrong < 5; ++x) {
            const int wx =
                left + static_cast<int>((2 * x + 1) * int64_t{pic_w} / (2 * frame.width));
            const int wy =
                top + static_cast<int>((2 * y + 1) * int64_t{pic_h} / (2 * frame.height));
            if (window.At(wx, wy) != frame.At(x, y)) {
                ++wrong;
                ADD_FAILURE() << "frame pixel (" << x << ", " << y << ") is " << std::hex
                              << frame.At(x, y) << " but the window shows " << window.At(wx, wy)
                              << " at (" << std::dec << wx << ", " << wy << ")";
            }
        }
    }
    // The bars beside or above the picture are black.
    for (int y = 0; y < window.height; y += 7) {
        for (int x = 0; x < window.width; x += 7) {
            const bool inside = x >= left && x < left + pic_w && y >= top && y < top + pic_h;
            if (!inside && window.At(x, y) != 0 && wrong++ < 5) {
                ADD_FAILURE() << "the window's border at (" << x << ", " << y << ") is not black";
            }
        }
    }
}

class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveCommand("xvfb-run") || !HaveCommand("xdotool"))
            GTEST_SKIP() << "xvfb-run or xdotool is missing";
    }
    // A scratch folder for one run's files (they stay for a look when the test failed).
    fs::path Directory() {
        return m_dirs.emplace_back(std::make_unique<test_support::ScratchDir>())->Path();
    }

    std::vector<std::unique_ptr<test_support::ScratchDir>> m_dirs;
};

}  // namespace window_test
