// The web host without a browser: KeyboardEvent.code into set-1 bytes at the keyboard's port,
// and the bursts the pacer sets.
#include <gtest/gtest.h>

#include <cstdint>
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

// A burst at display time d (ms), with the wall clock at d too.
void Start(WebPacer& pacer, pc::TimeNs machine_ns, int64_t d_ms,
           std::optional<pc::TimeNs> queued_ns = std::nullopt) {
    pacer.StartBurst(machine_ns, d_ms * kMs, d_ms * kMs, queued_ns);
}

TEST(WebPacer, BurstsFollowTheDisplaysFrames) {
    WebPacer pacer;
    // Machine time starts in step with the display's clock; each burst runs to its frame's time.
    Start(pacer, 0, 1000);
    EXPECT_EQ(pacer.TargetNs(), 0);
    Start(pacer, 0, 1016);
    EXPECT_EQ(pacer.TargetNs(), 16 * kMs);
    // A machine ahead of the display waits: its next burst has nothing to do.
    Start(pacer, 40 * kMs, 1020);
    EXPECT_EQ(pacer.TargetNs(), 20 * kMs);
    EXPECT_TRUE(pacer.EndsWithFrame(40 * kMs, 1020 * kMs));
    EXPECT_TRUE(pacer.BurstDone(40 * kMs, 1020 * kMs));
    // After a pause (a tab in the background) it catches up by kMaxLagNs and forgets the rest.
    Start(pacer, 40 * kMs, 3000);
    EXPECT_EQ(pacer.TargetNs(), 40 * kMs + WebPacer::kMaxLagNs);
    EXPECT_EQ(pacer.GetStats().dropped_ns, (3000 - 1000 - 40) * kMs - WebPacer::kMaxLagNs);
    Start(pacer, 40 * kMs + WebPacer::kMaxLagNs, 3016);
    EXPECT_EQ(pacer.TargetNs(), 56 * kMs + WebPacer::kMaxLagNs);
}

TEST(WebPacer, TheSoundSteersTheQueueToItsLead) {
    WebPacer pacer;
    // The sound starts: the queue is set right at once, the burst making the whole lead.
    Start(pacer, 100 * kMs, 5000, 0);
    EXPECT_EQ(pacer.TargetNs(), 100 * kMs + WebPacer::kAudioLeadNs);
    EXPECT_EQ(pacer.GetStats().audio_resyncs, 1u);
    const pc::TimeNs start = pacer.TargetNs();
    // A queue at its lead changes nothing: bursts are the display's frames.
    Start(pacer, start, 5016, WebPacer::kAudioLeadNs);
    EXPECT_EQ(pacer.TargetNs(), start + 16 * kMs);
    // A queue 16 ms long (the audio clock runs slower than the display's) takes a share of it
    // off the next burst and the ones after; one 16 ms short adds it back.
    constexpr pc::TimeNs kShare = 16 * kMs / WebPacer::kAudioSteerShare;
    Start(pacer, start + 16 * kMs, 5032, WebPacer::kAudioLeadNs + 16 * kMs);
    EXPECT_EQ(pacer.TargetNs(), start + 32 * kMs - kShare);
    Start(pacer, start + 32 * kMs - kShare, 5048, WebPacer::kAudioLeadNs);
    EXPECT_EQ(pacer.TargetNs(), start + 48 * kMs - kShare);
    Start(pacer, start + 48 * kMs - kShare, 5064, WebPacer::kAudioLeadNs - 16 * kMs);
    EXPECT_EQ(pacer.TargetNs(), start + 64 * kMs);
    // A burst that went past its target to end with a frame made that much more sound; it is
    // not the clocks' drift and steers nothing.
    Start(pacer, start + 70 * kMs, 5080, WebPacer::kAudioLeadNs + 6 * kMs);
    EXPECT_EQ(pacer.TargetNs(), start + 80 * kMs);
    // A queue that ran dry is filled at once.
    Start(pacer, start + 80 * kMs, 5096, 0);
    EXPECT_EQ(pacer.TargetNs(), start + 80 * kMs + WebPacer::kAudioLeadNs);
    EXPECT_EQ(pacer.GetStats().audio_resyncs, 2u);
    // When the sound stops, the display's clock goes on from there.
    const pc::TimeNs at = pacer.TargetNs();
    Start(pacer, at, 5112);
    EXPECT_EQ(pacer.TargetNs(), at + 16 * kMs);
}

TEST(WebPacer, ABurstEndsWithTheFrameNearestItsTarget) {
    WebPacer pacer;
    Start(pacer, 0, 1000);
    // Until frames have ended, a frame period of 60 Hz is assumed.
    EXPECT_EQ(pacer.FramePeriodNs(), WebPacer::kDefaultFramePeriodNs);
    // Frames of 70 Hz: 14.3 ms apart. A burst to 30 ms ends with the frame of 28.6 ms, not with
    // the one of 14.3 ms, more than half a period before.
    constexpr pc::TimeNs kPeriod = 14'286'000;
    Start(pacer, 0, 1030);
    const pc::TimeNs wall = 1031 * kMs;
    EXPECT_FALSE(pacer.EndsWithFrame(0, wall));
    EXPECT_FALSE(pacer.EndsWithFrame(kPeriod, wall));
    EXPECT_EQ(pacer.FramePeriodNs(), kPeriod);
    EXPECT_TRUE(pacer.EndsWithFrame(2 * kPeriod, wall));
    // A frame half a period after the target is still the nearest one...
    Start(pacer, 2 * kPeriod, 1045);                       // target 45 ms
    EXPECT_TRUE(pacer.EndsWithFrame(3 * kPeriod, wall));   // 42.9 ms
    Start(pacer, 3 * kPeriod, 1065);                       // target 65 ms
    EXPECT_FALSE(pacer.EndsWithFrame(4 * kPeriod, wall));  // 57.1 ms, more than 7.1 before
    // ...and a sync ends a burst only a whole period past its target, when no frame came.
    EXPECT_FALSE(pacer.BurstDone(65 * kMs + kPeriod - 1, wall));
    EXPECT_TRUE(pacer.BurstDone(65 * kMs + kPeriod, wall));
    EXPECT_EQ(pacer.GetStats().cut_bursts, 0u);
}

TEST(WebPacer, ABurstEndsAtItsWallTimeShortOfItsTarget) {
    WebPacer pacer;
    pacer.StartBurst(0, 0, 0, 0);  // a target of the whole lead
    EXPECT_FALSE(pacer.BurstDone(5 * kMs, WebPacer::kMaxBurstWallNs - 1));
    EXPECT_FALSE(pacer.EndsWithFrame(5 * kMs, WebPacer::kMaxBurstWallNs - 1));
    EXPECT_TRUE(pacer.BurstDone(10 * kMs, WebPacer::kMaxBurstWallNs));
    EXPECT_TRUE(pacer.EndsWithFrame(10 * kMs, WebPacer::kMaxBurstWallNs + kMs));
    EXPECT_EQ(pacer.GetStats().cut_bursts, 1u);
    EXPECT_EQ(pacer.GetStats().bursts, 1u);
}

}  // namespace
}  // namespace host::web
