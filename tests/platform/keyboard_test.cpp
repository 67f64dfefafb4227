// The keyboard, its controller and the BIOS keyboard handler: scan codes into the buffer, shift
// state, E0 keys, typematic repeat, Ctrl-Alt-Del, Print Screen, Pause and Ctrl-Break.
#include "platform/pc/board/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine_helpers.h"
#include "platform/pc/firmware/bios.h"

namespace {

using test::BufferedKeys;

// Each test gets its own fixture and so a newly started machine, with an empty key buffer and no
// shift bits set. The platform:: calls name no machine, so the tests change this one through
// m_machine and see the results through those calls.
class KeyboardTest : public ::testing::Test {
protected:
    pc::Machine m_machine{test::QuietConfig()};
};

// The high byte is the scan code and the low byte the character: 1E61h is scan 1Eh with 'a' (61h),
// and P under Shift gives 50h, a capital. The cursor block's Up carries E0h as its character,
// while the keypad's Down carries 00h.
TEST_F(KeyboardTest, KeysReachTheBufferAsScanCodeAndCharacter) {
    test::Tap(m_machine, test::kA);
    test::Hold(m_machine, test::kShift);
    test::Tap(m_machine, test::kP);
    test::LetGo(m_machine, test::kShift);
    test::Tap(m_machine, test::kEsc);
    test::Tap(m_machine, test::kUp);
    test::Tap(m_machine, test::kPadDown);
    test::Tap(m_machine, test::kF1);
    EXPECT_EQ(BufferedKeys(),
              (std::vector<uint16_t>{0x1e61, 0x1950, 0x011b, 0x48e0, 0x5000, 0x3b00}));
    // The status service leaves the key in the buffer and gives E0h characters as 00h.
    uint16_t key = 0;
    ASSERT_TRUE(platform::BiosKeyStatus(&key));
    EXPECT_EQ(key, 0x1e61);
    EXPECT_EQ(BufferedKeys().size(), 6u);
}

// The keypad's Enter is stored as E00Dh; the old services give it as the main Enter, 1C0Dh.
TEST_F(KeyboardTest, KeypadEnterReadsAsEnterThroughTheOldServices) {
    test::Tap(m_machine, test::kPadEnter);
    EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0xe00d}));
    uint16_t key = 0;
    ASSERT_TRUE(platform::BiosKeyStatus(&key));
    EXPECT_EQ(key, 0x1c0d);
    // The status call above left the key in the buffer, so this read still finds it and returns
    // the low byte of 1C0Dh.
    EXPECT_EQ(platform::DosDirectInput(), 0x0d);
}

TEST_F(KeyboardTest, DownArrowReadsThroughDosAsZeroThenEighty) {
    test::Tap(m_machine, test::kDown);
    test::Tap(m_machine, test::kUp);
    test::Tap(m_machine, test::kEsc);
    // An arrow takes two reads, a zero and then its scan code (50h = 80, 48h = 72), while Esc
    // gives its character 27 in one. The status must stay FFh between the two halves, or the loop
    // would stop after the first zero.
    std::vector<int> got;
    while (platform::DosInputStatus() == 0xff) got.push_back(platform::DosDirectInput());
    EXPECT_EQ(got, (std::vector<int>{0, 80, 0, 72, 27}));
    EXPECT_EQ(platform::DosInputStatus(), 0x00);
}

TEST_F(KeyboardTest, DirectInputWaitsForTheNextKey) {
    // The press has to be scheduled before the read, because DosDirectInput does not return until
    // a key is there. The event fires as machine time passes inside that call.
    m_machine.Events().Schedule(2 * pc::kNsPerSecond,
                                [this] { m_machine.Keyboard().Press(test::kC); });
    EXPECT_EQ(platform::DosDirectInput(), 'c');
    EXPECT_GE(m_machine.Now(), 2 * pc::kNsPerSecond);
    EXPECT_LT(m_machine.Now(), 2 * pc::kNsPerSecond + 10 * pc::kNsPerMs);
}

// In the byte at 40h:17h bit 2 (04h) stands for Ctrl, bit 3 (08h) for Alt and bits 0 and 1 (03h)
// for the two Shift keys. Both Ctrl keys share bit 2, so it may clear only when the second one is
// let go.
TEST_F(KeyboardTest, ShiftStateFollowsBothCtrlKeysAndIgnoresTheFakeShifts) {
    auto shift = [] { return platform::PeekB(0x40, 0x17); };
    test::Hold(m_machine, test::kCtrl);
    test::Hold(m_machine, test::kRightCtrl);
    test::LetGo(m_machine, test::kCtrl);
    EXPECT_EQ(shift() & 0x04, 0x04) << "right Ctrl still held";
    test::LetGo(m_machine, test::kRightCtrl);
    EXPECT_EQ(shift() & 0x04, 0x00);
    test::Hold(m_machine, test::kRightAlt);
    EXPECT_EQ(shift() & 0x08, 0x08);
    test::LetGo(m_machine, test::kRightAlt);
    // E0 2A and E0 AA are the fake Shift's press and release, around E0 48 and E0 C8 for Up itself
    // (C8h is 48h with the release bit 80h).
    m_machine.Keyboard().Send(
        {0xe0, 0x2a, 0xe0, 0x48, 0xe0, 0xc8, 0xe0, 0xaa});  // grey Up, Num Lock on
    test::Wait(m_machine, test::kKeyTimeNs);
    EXPECT_EQ(shift() & 0x03, 0x00);
    EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x48e0}));
}

TEST_F(KeyboardTest, HeldKeyRepeatsAfterTheTypematicDelayAtTheTypematicRate) {
    const pc::TimeNs hold_ns = 1500 * pc::kNsPerMs;
    m_machine.Keyboard().Press(test::kA);
    test::Wait(m_machine, hold_ns);
    m_machine.Keyboard().Release(test::kA);
    test::Wait(m_machine, test::kKeyTimeNs);
    const pc::TimeNs delay_ns = pc::Keyboard::kTypematicDelayNs;
    const pc::TimeNs period_ns = pc::Keyboard::kTypematicPeriodNs;
    // The first repeat comes when the delay ends and the others one period apart, hence the + 1.
    // With a delay of 500 ms and a period of 100 ms, 1500 ms would give 1000 / 100 + 1 = 11
    // repeats, and 12 keys with the press. A longer hold could pass the fifteen keys the buffer
    // takes and break the count.
    const size_t repeats = static_cast<size_t>((hold_ns - delay_ns) / period_ns) + 1;
    EXPECT_EQ(BufferedKeys(), std::vector<uint16_t>(1 + repeats, 0x1e61));
}

TEST_F(KeyboardTest, TypematicCommandSetsDelayAndRate) {
    platform::Out8(0x60, 0xf3);
    test::Wait(m_machine, test::kKeyTimeNs);
    // The BIOS handler has already taken this byte during the wait; the read works because the
    // port keeps its last byte.
    EXPECT_EQ(platform::In8(0x60), 0xfa);
    platform::Out8(0x60, 0x00);  // 250 ms, 30 a second
    test::Wait(m_machine, test::kKeyTimeNs);
    EXPECT_EQ(platform::In8(0x60), 0xfa);
    EXPECT_EQ(platform::PeekB(0x40, 0x97) & 0x10, 0x10) << "the BIOS noted the acknowledge";
    EXPECT_EQ(m_machine.Keyboard().TypematicDelayNs(), 250 * pc::kNsPerMs);
    // 33.36 ms between repeats, which is about 30 a second.
    EXPECT_EQ(m_machine.Keyboard().TypematicPeriodNs(), 8 * 4'170'000);
    EXPECT_TRUE(BufferedKeys().empty());
}

// The ring runs from 1Eh up to 3Eh, which is 16 words. Equal head and tail mean empty, so one word
// stays unused and 15 keys fit; the last two of the 17 taps are lost.
TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 17; ++i) test::Tap(m_machine, test::kB);
    EXPECT_EQ(BufferedKeys().size(), 15u);
}

TEST_F(KeyboardTest, DataPortKeepsTheLastByteForASecondRead) {
    // A hook on vector 9 reads port 60h and the BIOS handler after it reads the same byte.
    m_machine.Keyboard().Send({0x1e, 0x9e});
    platform::DisableInterrupts();
    test::Wait(m_machine, 2 * pc::kNsPerMs);
    EXPECT_EQ(platform::In8(0x64) & 0x01, 0x01);
    EXPECT_EQ(platform::In8(0x60), 0x1e);
    EXPECT_EQ(platform::In8(0x64) & 0x01, 0x00);
    EXPECT_EQ(platform::In8(0x60), 0x1e);
    // The request raised by 1Eh is still pending, so the BIOS handler runs now and reads the port
    // once more. It stores the key only because it gets 1Eh again.
    platform::EnableInterrupts();
    test::Wait(m_machine, test::kKeyTimeNs);
    EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x1e61}));
}

TEST_F(KeyboardTest, CtrlAltDelRestartsTheMachine) {
    ::testing::internal::CaptureStderr();
    // The restart ends the run inside the last Tap with status 3, so the line after it must not be
    // reached. A program that runs to its end gives 0.
    const int status = m_machine.Run([this] {
        test::Hold(m_machine, test::kCtrl);
        test::Hold(m_machine, test::kAlt);
        test::Tap(m_machine, test::kGreyDel);
        ADD_FAILURE() << "the run went on after Ctrl-Alt-Del";
    });
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3);
    EXPECT_NE(message.find("Ctrl-Alt-Del"), std::string::npos) << message;
    EXPECT_EQ(platform::PeekW(0x40, 0x72), 0x1234) << "a warm restart";
}

// The restart hangs on a make code of Del arriving while Ctrl and Alt are down. Only the key
// pressed last repeats, so the held Del sends nothing more once Ctrl is pressed.
TEST_F(KeyboardTest, DelBeforeCtrlAndAltDoesNotRestart) {
    const int status = m_machine.Run([this] {
        test::Hold(m_machine, test::kPadDel);
        test::Hold(m_machine, test::kCtrl);
        test::Hold(m_machine, test::kAlt);
        test::Wait(m_machine, pc::kNsPerSecond);  // Alt repeats: still no Del make code
    });
    EXPECT_EQ(status, 0);
}

// The Ctrl-Alt-Del hook of the system key control, written here as SKIMMER's kit has it: it
// follows Ctrl, Alt and Del through port 60h, clears the Ctrl and Alt bits when all three are
// held, and chains to the previous vector-9 handler as an interrupt is called.
platform::FarPtr g_old_keyboard_handler;
// These keep their values from one interrupt to the next, since each call of the hook sees a
// single byte.
uint8_t g_ctrl_down = 0, g_alt_down = 0, g_del_down = 0;

// Bit 7 tells release from press: 1Dh sets g_ctrl_down, and 9Dh, which is 1Dh under the mask 7Fh,
// clears it. The prefix E0h becomes 60h and matches no key, so right Ctrl and grey Del count like
// left Ctrl and keypad Del.
void CtrlAltDelHook() {
    const uint8_t s = platform::In8(0x60);
    const uint8_t down = s < 0x80 ? 1 : 0;
    if ((s & 0x7f) == 0x1d) g_ctrl_down = down;
    if ((s & 0x7f) == 0x38) g_alt_down = down;
    if ((s & 0x7f) == 0x53) g_del_down = down;
    if (g_ctrl_down && g_alt_down && g_del_down) {
        // FBh clears bit 2 (Ctrl) and F7h below clears bit 3 (Alt), so 0Ch becomes 08h and then
        // 00h. This must come before the chained call, where the BIOS handler checks these bits on
        // seeing Del.
        platform::PokeB(0x40, 0x17, platform::PeekB(0x40, 0x17) & 0xfb);
        platform::PokeB(0x40, 0x17, platform::PeekB(0x40, 0x17) & 0xf7);
    }
    // Called for every byte, whether or not the bits were cleared. The hook sends no end of
    // interrupt itself and leaves that to the handler it chains to, which reads the same byte from
    // port 60h again.
    platform::CallInterruptHandler(g_old_keyboard_handler);
}

TEST_F(KeyboardTest, HookThatClearsCtrlAndAltTurnsCtrlAltDelIntoAPlainDel) {
    g_ctrl_down = g_alt_down = g_del_down = 0;
    // Fetched before the vector is replaced; taken afterwards it would be the hook's own address,
    // and the hook would chain to itself.
    const platform::FarPtr bios_handler = platform::DosGetVector(0x09);
    g_old_keyboard_handler = bios_handler;
    platform::DosSetVector(0x09, platform::RegisterInterruptHandler(&CtrlAltDelHook));
    const int status = m_machine.Run([this] {
        test::Hold(m_machine, test::kRightCtrl);
        test::Hold(m_machine, test::kAlt);
        m_machine.Keyboard().Press(test::kGreyDel);
        test::Wait(m_machine, pc::kNsPerSecond);  // and its typematic repeats
        m_machine.Keyboard().Release(test::kGreyDel);
        test::Wait(m_machine, test::kKeyTimeNs);
    });
    EXPECT_EQ(status, 0);
    const std::vector<uint16_t> keys = BufferedKeys();
    // An empty list would pass the comparison below, which builds its expected keys from the size
    // found.
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys, std::vector<uint16_t>(keys.size(), 0x53e0)) << "grey Del, as an ordinary key";
    EXPECT_GT(keys.size(), 1u) << "the repeats were plain Del keys too";
    // Without the hook the BIOS restarts as before.
    platform::DosSetVector(0x09, bios_handler);
    const int again = m_machine.Run([this] {
        // Both keys are still held from the first run. Letting go and pressing again sends new
        // make codes, so the BIOS sets the Ctrl and Alt bits that the hook had cleared.
        test::LetGo(m_machine, test::kRightCtrl);
        test::LetGo(m_machine, test::kAlt);
        test::Hold(m_machine, test::kRightCtrl);
        test::Hold(m_machine, test::kAlt);
        test::Tap(m_machine, test::kGreyDel);
    });
    EXPECT_EQ(again, 3);
}

// The status byte at 40h:100h is physical address 500h (400h + 100h). Only the value 1 holds a
// print back; 0 and the error value FFh let the next one start.
TEST_F(KeyboardTest, PrintScreenHonoursItsStatusByte) {
    auto print_screen = [this] {
        m_machine.Keyboard().PressSpecial(pc::SpecialKey::kPrintScreen);
        m_machine.Keyboard().ReleaseSpecial(pc::SpecialKey::kPrintScreen);
        test::Wait(m_machine, test::kKeyTimeNs);
    };
    print_screen();
    EXPECT_EQ(m_machine.Bios().PrintScreenCount(), 1u);
    EXPECT_EQ(platform::PeekB(0x40, 0x100), 0xff) << "no printer: the error status";
    print_screen();
    EXPECT_EQ(m_machine.Bios().PrintScreenCount(), 2u) << "the error status does not block";
    platform::PokeB(0x40, 0x100, 1);  // blocked, as SetPrintScreen(1) leaves it
    print_screen();
    EXPECT_EQ(m_machine.Bios().PrintScreenCount(), 2u) << "blocked";
    platform::PokeB(0x40, 0x100, 0);
    print_screen();
    EXPECT_EQ(m_machine.Bios().PrintScreenCount(), 3u);
    EXPECT_TRUE(BufferedKeys().empty());
    EXPECT_EQ(platform::PeekB(0x40, 0x17) & 0x03, 0) << "the fake shifts left no Shift behind";
}

TEST_F(KeyboardTest, PauseHoldsTheProgramUntilTheNextKeyWhichIsDropped) {
    m_machine.Keyboard().PressSpecial(pc::SpecialKey::kPause);
    m_machine.Events().Schedule(m_machine.Now() + 3 * pc::kNsPerSecond, [this] {
        m_machine.Keyboard().Press(test::kA);
        // Without the release, A would go on repeating after the pause and leave keys in the
        // buffer.
        m_machine.Keyboard().Release(test::kA);
    });
    const uint32_t ticks_before = m_machine.Bios().TickCount();
    pc::TimeNs longest_gap_ns = 0;
    // Each pass costs one short port read. The BIOS handler holds the program inside one of them,
    // so the whole pause shows up as a single long gap of a little under 3 s.
    while (m_machine.Now() < 5 * pc::kNsPerSecond) {
        const pc::TimeNs at = m_machine.Now();
        platform::In8(0x61);
        longest_gap_ns = std::max(longest_gap_ns, m_machine.Now() - at);
    }
    // The six bytes of Pause take 6 ms to arrive; from then on the program waits for the key.
    EXPECT_GE(longest_gap_ns, 2900 * pc::kNsPerMs);
    EXPECT_LE(longest_gap_ns, 3000 * pc::kNsPerMs);
    // At about 18.2 ticks a second, 5 s give some 91 ticks; a timer stopped for the 3 s of the
    // pause would give only about 36.
    EXPECT_GT(m_machine.Bios().TickCount() - ticks_before, 50u) << "the timer ran on meanwhile";
    EXPECT_TRUE(BufferedKeys().empty());
    EXPECT_FALSE(m_machine.Bios().Paused());
}

}  // namespace
