// The web host without a browser: KeyboardEvent.code into set-1 bytes at the keyboard's port,
// and the bursts the pacer sets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/web/key_codes.h"
#include "host/web/web_pacer.h"
#include "tests/platform/device_bench.h"

namespace host::web {
namespace {

constexpr pc::TimeNs kMs = 1'000'000;

TEST(WebKeyMap, CodesNameTheKeysAtTheirPlaces) {
    struct Case {
        const char* code;
        std::optional<pc::KeyCode> key;
    };
    const Case cases[] = {
        {"Escape", pc::KeyCode{0x01, false}},
        {"Digit1", pc::KeyCode{0x02, false}},
        {"Digit0", pc::KeyCode{0x0b, false}},
        {"KeyQ", pc::KeyCode{0x10, false}},
        {"KeyA", pc::KeyCode{0x1e, false}},
        {"KeyZ", pc::KeyCode{0x2c, false}},
        {"KeyP", pc::KeyCode{0x19, false}},
        {"KeyH", pc::KeyCode{0x23, false}},
        {"Space", pc::KeyCode{0x39, false}},
        {"Enter", pc::KeyCode{0x1c, false}},
        {"Backquote", pc::KeyCode{0x29, false}},
        {"IntlBackslash", pc::KeyCode{0x56, false}},
        {"F1", pc::KeyCode{0x3b, false}},
        {"F10", pc::KeyCode{0x44, false}},
        {"F11", pc::KeyCode{0x57, false}},
        {"F12", pc::KeyCode{0x58, false}},
        {"ShiftLeft", pc::KeyCode{0x2a, false}},
        {"ShiftRight", pc::KeyCode{0x36, false}},
        {"ControlLeft", pc::KeyCode{0x1d, false}},
        {"ControlRight", pc::KeyCode{0x1d, true}},
        {"AltLeft", pc::KeyCode{0x38, false}},
        {"AltRight", pc::KeyCode{0x38, true}},
        // The keypad's keys and the grey keys with the same make codes.
        {"Numpad8", pc::KeyCode{0x48, false}},
        {"ArrowUp", pc::KeyCode{0x48, true}},
        {"Numpad2", pc::KeyCode{0x50, false}},
        {"ArrowDown", pc::KeyCode{0x50, true}},
        {"NumpadDecimal", pc::KeyCode{0x53, false}},
        {"Delete", pc::KeyCode{0x53, true}},
        {"NumpadEnter", pc::KeyCode{0x1c, true}},
        {"NumpadDivide", pc::KeyCode{0x35, true}},
        {"NumpadMultiply", pc::KeyCode{0x37, false}},
        {"PageDown", pc::KeyCode{0x51, true}},
        {"MetaLeft", pc::KeyCode{0x5b, true}},
        // Keys of their own sequences, keys a PC/AT keyboard lacks, and no key at all.
        {"PrintScreen", std::nullopt},
        {"Pause", std::nullopt},
        {"F13", std::nullopt},
        {"Lang1", std::nullopt},
        {"keya", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PcKeyOfCode(c.code), c.key) << c.code;
}

// The router on a keyboard of its own; Bytes() reads what the keyboard sends at port 60h, as
// the keyboard interrupt's handler would.
class WebKeyRouterTest : public ::testing::Test {
protected:
    WebKeyRouterTest() { m_keyboard.Attach(m_bench.bus); }

    std::vector<int> Bytes() {
        std::vector<int> bytes;
        const pc::TimeNs end = m_bench.Now() + 100 * kMs;
        while (m_bench.Now() < end) {
            m_bench.RunUntil(m_bench.Now() + kMs / 2);
            if (m_bench.In8(pc::kKbcStatus) & 0x01) bytes.push_back(m_bench.In8(pc::kKbcData));
        }
        return bytes;
    }

    test::DeviceBench m_bench;
    pc::Keyboard m_keyboard{m_bench.clock, pc::IrqLine([] {})};
    WebKeyRouter m_router{m_keyboard};
};

TEST_F(WebKeyRouterTest, PressesAndReleasesSendMakeAndBreakCodes) {
    struct Step {
        const char* code;
        bool down;
        std::vector<int> bytes;
    };
    const Step steps[] = {
        {"Space", true, {0x39}},
        {"Space", false, {0xb9}},
        {"ArrowDown", true, {0xe0, 0x50}},
        {"ArrowDown", false, {0xe0, 0xd0}},
        {"Escape", true, {0x01}},
        {"Escape", false, {0x81}},
        {"NumpadEnter", true, {0xe0, 0x1c}},
        {"NumpadEnter", false, {0xe0, 0x9c}},
        // A second press without a release, and a release of a key not held, send nothing.
        {"KeyP", true, {0x19}},
        {"KeyP", true, {}},
        {"KeyP", false, {0x99}},
        {"KeyP", false, {}},
        {"Lang1", true, {}},
    };
    for (const Step& step : steps) {
        m_router.OnKey(step.code, step.down);
        EXPECT_EQ(Bytes(), step.bytes) << step.code << (step.down ? " down" : " up");
    }
}

TEST_F(WebKeyRouterTest, PrintScreenPauseAndTheirAltAndCtrlForms) {
    m_router.OnKey("PrintScreen", true);
    m_router.OnKey("PrintScreen", false);
    EXPECT_EQ(Bytes(), (std::vector<int>{0xe0, 0x2a, 0xe0, 0x37, 0xe0, 0xb7, 0xe0, 0xaa}));
    m_router.OnKey("AltLeft", true);
    m_router.OnKey("PrintScreen", true);
    m_router.OnKey("PrintScreen", false);
    m_router.OnKey("AltLeft", false);
    EXPECT_EQ(Bytes(), (std::vector<int>{0x38, 0x54, 0xd4, 0xb8}));
    m_router.OnKey("Pause", true);
    m_router.OnKey("Pause", false);
    EXPECT_EQ(Bytes(), (std::vector<int>{0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5}));
    m_router.OnKey("ControlRight", true);
    m_router.OnKey("Pause", true);
    m_router.OnKey("Pause", false);
    m_router.OnKey("ControlRight", false);
    EXPECT_EQ(Bytes(), (std::vector<int>{0xe0, 0x1d, 0xe0, 0x46, 0xe0, 0xc6, 0xe0, 0x9d}));
}

TEST_F(WebKeyRouterTest, ReleaseAllLetsGoOfEveryHeldKey) {
    m_router.OnKey("ShiftLeft", true);
    m_router.OnKey("ArrowUp", true);
    EXPECT_EQ(Bytes(), (std::vector<int>{0x2a, 0xe0, 0x48}));
    m_router.ReleaseAll();
    EXPECT_EQ(Bytes(), (std::vector<int>{0x2a | 0x80, 0xe0, 0xc8}));
    // Their later releases are the page's to drop: nothing more is sent.
    m_router.OnKey("ShiftLeft", false);
    m_router.OnKey("ArrowUp", false);
    EXPECT_EQ(Bytes(), std::vector<int>{});
}

TEST(WebPacer, WallClockBurstsFollowTheAnimationFrames) {
    WebPacer pacer;
    // Machine time starts in step with the wall clock; each frame's burst runs to the wall
    // clock's time.
    pacer.StartBurst(0, 1000 * kMs, std::nullopt);
    EXPECT_EQ(pacer.TargetNs(), 0);
    EXPECT_TRUE(pacer.BurstDone(0, 1000 * kMs));
    pacer.StartBurst(0, 1016 * kMs, std::nullopt);
    EXPECT_EQ(pacer.TargetNs(), 16 * kMs);
    EXPECT_FALSE(pacer.BurstDone(15 * kMs, 1017 * kMs));
    EXPECT_TRUE(pacer.BurstDone(16 * kMs, 1017 * kMs));
    // A machine ahead of the wall clock waits: its next burst is empty.
    pacer.StartBurst(20 * kMs, 1018 * kMs, std::nullopt);
    EXPECT_TRUE(pacer.BurstDone(20 * kMs, 1018 * kMs));
    // After a pause (a tab in the background) it catches up by kMaxLagNs and forgets the rest.
    pacer.StartBurst(20 * kMs, 3000 * kMs, std::nullopt);
    EXPECT_EQ(pacer.TargetNs(), 20 * kMs + WebPacer::kMaxLagNs);
    EXPECT_EQ(pacer.GetStats().dropped_ns,
              3000 * kMs - 1000 * kMs - 20 * kMs - WebPacer::kMaxLagNs);
    pacer.StartBurst(20 * kMs + WebPacer::kMaxLagNs, 3016 * kMs, std::nullopt);
    EXPECT_EQ(pacer.TargetNs(), 36 * kMs + WebPacer::kMaxLagNs);
}

TEST(WebPacer, TheSoundKeepsItsLeadQueued) {
    WebPacer pacer;
    // A burst makes what the queue lacks of its lead; a full queue makes an empty burst.
    pacer.StartBurst(100 * kMs, 5000 * kMs, 0);
    EXPECT_EQ(pacer.TargetNs(), 100 * kMs + WebPacer::kAudioLeadNs);
    pacer.StartBurst(160 * kMs, 5016 * kMs, WebPacer::kAudioLeadNs - 17 * kMs);
    EXPECT_EQ(pacer.TargetNs(), 177 * kMs);
    pacer.StartBurst(177 * kMs, 5032 * kMs, WebPacer::kAudioLeadNs + 5 * kMs);
    EXPECT_EQ(pacer.TargetNs(), 177 * kMs);
    EXPECT_TRUE(pacer.BurstDone(177 * kMs, 5032 * kMs));
    // When the sound stops, the wall clock goes on from where the sound's clock left it.
    pacer.StartBurst(177 * kMs, 5048 * kMs, std::nullopt);
    EXPECT_EQ(pacer.TargetNs(), 193 * kMs);
}

TEST(WebPacer, ABurstEndsAtItsWallTimeShortOfItsTarget) {
    WebPacer pacer;
    pacer.StartBurst(0, 0, 0);
    EXPECT_FALSE(pacer.BurstDone(5 * kMs, WebPacer::kMaxBurstWallNs - 1));
    EXPECT_TRUE(pacer.BurstDone(10 * kMs, WebPacer::kMaxBurstWallNs));
    EXPECT_TRUE(pacer.BurstDone(10 * kMs, WebPacer::kMaxBurstWallNs + kMs));
    EXPECT_EQ(pacer.GetStats().cut_bursts, 1u);
    EXPECT_EQ(pacer.GetStats().bursts, 1u);
}

}  // namespace
}  // namespace host::web
