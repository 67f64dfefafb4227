// System key control on the emulated keyboard and BIOS: Ctrl-Alt-Del held in every order, with
// the left keys and the E0h-prefixed ones, with and without the hook; install and removal;
// Print Screen blocked and allowed; the key flags and the chain to the BIOS handler.
#include "kit/interface/system_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kit/hardware.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/firmware/bios.h"
#include "platform/pc/machine.h"
#include "tests/support/keys.h"

namespace {

namespace ui = kit::interface;

using namespace test_support::keys;

pc::MachineConfig Config() {
    pc::MachineConfig config;
    config.sound_blaster = false;
    config.clock_seconds = 0;
    return config;
}

void RunForMs(pc::Machine& machine, int ms) {
    machine.RunUntil(machine.Now() + pc::TimeNs{ms} * pc::kNsPerMs);
}

// The keys waiting in the BIOS buffer, as scan x 256 + character, taken out.
std::vector<uint16_t> TakeKeys(pc::Machine& machine) {
    std::vector<uint16_t> keys;
    uint16_t key = 0;
    while (machine.Bios().KeyStatus(key)) keys.push_back(machine.Bios().ReadKey());
    return keys;
}

// Presses the three keys in `order` (indexes into Ctrl, Alt, Del), each the left or the grey
// (E0h) one as `grey` says, holds them for 1.2 s (the last one repeats), and reports whether
// the machine restarted.
bool HoldCtrlAltDel(pc::Machine& machine, const std::array<int, 3>& order, unsigned grey) {
    const std::array<pc::KeyCode, 3> keys = {kCtrl, kAlt, kPadDel};
    try {
        for (const int k : order) {
            pc::KeyCode key = keys[static_cast<size_t>(k)];
            key.extended = (grey >> k) & 1;
            machine.Keyboard().Press(key);
            RunForMs(machine, 10);
        }
        RunForMs(machine, 1200);
    } catch (const pc::MachineRestart&) {
        return true;
    }
    return false;
}

std::string Describe(const std::array<int, 3>& order, unsigned grey) {
    static const char* const kNames[] = {"Ctrl", "Alt", "Del"};
    std::string text;
    for (const int k : order) {
        text += ((grey >> k) & 1) ? "grey " : "";
        text += kNames[k];
        text += ' ';
    }
    return text;
}

TEST(CtrlAltDelHook, BlocksTheRestartInEveryOrderWithTheLeftAndTheGreyKeys) {
    std::array<int, 3> order = {0, 1, 2};
    do {
        for (unsigned grey = 0; grey < 8; ++grey) {
            SCOPED_TRACE(Describe(order, grey));
            const bool del_last = order[2] == 2;
            std::vector<uint16_t> keys_without_hook;
            {
                pc::Machine machine(Config());
                // Without the hook the BIOS restarts once Del comes with Ctrl and Alt held.
                EXPECT_EQ(HoldCtrlAltDel(machine, order, grey), del_last);
                keys_without_hook = TakeKeys(machine);
            }
            pc::Machine machine(Config());
            ui::CtrlAltDelHookInstalled = 0;
            ui::SetCtrlAltDelBlock(1);
            EXPECT_FALSE(HoldCtrlAltDel(machine, order, grey));
            const std::vector<uint16_t> keys = TakeKeys(machine);
            if (del_last) {
                // Del and every repeat of it reach the buffer as a plain Del (00h or E0h as
                // the character).
                EXPECT_GE(keys.size(), 5u);
                for (const uint16_t key : keys) {
                    EXPECT_TRUE(key == 0x5300 || key == 0x53e0) << std::hex << key;
                }
            } else {
                // Del came before the last of Ctrl and Alt: the BIOS takes it as it does
                // without the hook.
                EXPECT_EQ(keys, keys_without_hook);
            }
            ui::SetCtrlAltDelBlock(0);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SetCtrlAltDelBlock, RemovalRestoresTheVectorAndTheRestart) {
    pc::Machine machine(Config());
    ui::CtrlAltDelHookInstalled = 0;
    const platform::FarPtr bios_handler = machine.ReadVector(kit::kKeyboardVector);
    ui::SetCtrlAltDelBlock(1);
    ui::SetCtrlAltDelBlock(1);  // a second install changes nothing
    EXPECT_EQ(ui::CtrlAltDelHookInstalled, 1);
    EXPECT_EQ(ui::OldKeyboardHandler, bios_handler) << "the hook never chains to itself";
    EXPECT_NE(machine.ReadVector(kit::kKeyboardVector), bios_handler);
    ui::SetCtrlAltDelBlock(2);  // neither install nor removal
    EXPECT_EQ(ui::CtrlAltDelHookInstalled, 1);
    ui::SetCtrlAltDelBlock(0);
    EXPECT_EQ(ui::CtrlAltDelHookInstalled, 0);
    EXPECT_EQ(machine.ReadVector(kit::kKeyboardVector), bios_handler);
    EXPECT_TRUE(HoldCtrlAltDel(machine, {0, 1, 2}, 0));
}

TEST(SetCtrlAltDelBlock, RemovalWithNothingInstalledAndOtherValuesChangeNothing) {
    pc::Machine machine(Config());
    ui::CtrlAltDelHookInstalled = 0;
    const platform::FarPtr bios_handler = machine.ReadVector(kit::kKeyboardVector);
    // Another program's handler on vector 9 must stay where it is.
    const platform::FarPtr other{0x1234, 0x5678};
    machine.WriteVector(kit::kKeyboardVector, other);
    ui::OldKeyboardHandler = bios_handler;
    for (const uint8_t value : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
        ui::SetCtrlAltDelBlock(value);
        EXPECT_EQ(machine.ReadVector(kit::kKeyboardVector), other) << int{value};
        EXPECT_EQ(ui::CtrlAltDelHookInstalled, 0) << int{value};
    }
}

TEST(CtrlAltDelHook, FlagsFollowTheThreeKeysOnly) {
    pc::Machine machine(Config());
    ui::CtrlAltDelHookInstalled = 0;
    ui::SetCtrlAltDelBlock(1);
    auto flags = [] { return std::array<int, 3>{ui::CtrlDown, ui::AltDown, ui::DelDown}; };
    EXPECT_EQ(flags(), (std::array<int, 3>{0, 0, 0}));
    machine.Keyboard().Press(kRightCtrl);  // E0 1D
    machine.Keyboard().Press(kAlt);
    RunForMs(machine, 10);
    EXPECT_EQ(flags(), (std::array<int, 3>{1, 1, 0}));
    // Codes that share bits with 1Dh, 38h and 53h, their break codes, and a lone E0h prefix
    // (low seven bits 60h) leave the flags alone.
    machine.Keyboard().Send({0x1f, 0x9f, 0x39, 0xb9, 0x57, 0xd7, 0x3d, 0xbd, 0x13, 0x93});
    RunForMs(machine, 20);
    EXPECT_EQ(flags(), (std::array<int, 3>{1, 1, 0}));
    machine.Keyboard().Release(kRightCtrl);
    machine.Keyboard().Press(kGreyDel);  // E0 53
    RunForMs(machine, 10);
    EXPECT_EQ(flags(), (std::array<int, 3>{0, 1, 1}));
    machine.Keyboard().Release(kAlt);
    machine.Keyboard().Release(kGreyDel);
    RunForMs(machine, 10);
    EXPECT_EQ(flags(), (std::array<int, 3>{0, 0, 0}));
    ui::SetCtrlAltDelBlock(0);
}

// Keys pass through to the BIOS, which alone acknowledges the interrupt: one end of interrupt
// for each keyboard interrupt taken.
TEST(CtrlAltDelHook, ChainsEveryScanCodeToTheBiosHandler) {
    pc::Machine machine(Config());
    ui::CtrlAltDelHookInstalled = 0;
    ui::SetCtrlAltDelBlock(1);
    machine.EnableTrace(true, false);
    for (int i = 0; i < 3; ++i) {
        machine.Keyboard().Press(kA);
        RunForMs(machine, 5);
        machine.Keyboard().Release(kA);
        RunForMs(machine, 5);
    }
    EXPECT_EQ(TakeKeys(machine), (std::vector<uint16_t>{0x1e61, 0x1e61, 0x1e61}));
    int keyboard_interrupts = 0;
    int end_of_interrupts = 0;
    for (const pc::BusEvent& e : machine.Trace()) {
        if (e.kind == pc::BusEvent::Kind::kInterrupt && e.address == 9) ++keyboard_interrupts;
        if (e.kind == pc::BusEvent::Kind::kInterrupt && e.address == 8) --end_of_interrupts;
        if (e.kind == pc::BusEvent::Kind::kPortWrite && e.address == 0x20 && e.value == 0x20)
            ++end_of_interrupts;
    }
    EXPECT_EQ(keyboard_interrupts, 6);
    EXPECT_EQ(end_of_interrupts, keyboard_interrupts) << "timer ticks' own ends not counted";
    ui::SetCtrlAltDelBlock(0);
}

TEST(SetPrintScreen, OneBlocksTheServiceEveryOtherValueAllowsIt) {
    pc::Machine machine(Config());
    auto print_screen = [&] {
        const uint64_t before = machine.Bios().PrintScreenCount();
        machine.Keyboard().PressSpecial(pc::SpecialKey::kPrintScreen);
        RunForMs(machine, 10);
        machine.Keyboard().ReleaseSpecial(pc::SpecialKey::kPrintScreen);
        RunForMs(machine, 10);
        return machine.Bios().PrintScreenCount() - before;
    };
    auto status = [] { return platform::PeekB(kit::kBiosDataSegment, kit::kBdaPrintScreenStatus); };
    ui::SetPrintScreen(1);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(print_screen(), 0u);
    ui::SetPrintScreen(0);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(print_screen(), 1u);
    ui::SetPrintScreen(1);
    EXPECT_EQ(print_screen(), 0u);
    ui::SetPrintScreen(2);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(print_screen(), 1u);
}

}  // namespace
