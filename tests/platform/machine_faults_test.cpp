// What the machine does not model stops the run with a machine fault that names it (status 4),
// so that a program relying on it fails a test instead of running wrong; and every BIOS and DOS
// service costs one service call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machine_helpers.h"
#include "platform/pc/board/port_bus.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace {

struct Gap {
    std::string name;
    std::function<void()> program;
    std::string message;  // what the fault names
};

void PrintTo(const Gap& gap, std::ostream* os) { *os << gap.name; }

class MachineFaultTest : public testing::TestWithParam<Gap> {};

TEST_P(MachineFaultTest, StopsTheRunAndNamesWhatIsMissing) {
    pc::Machine machine(test::QuietConfig());
    testing::internal::CaptureStderr();
    const int status = machine.Run(GetParam().program);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 4);
    EXPECT_NE(error.find("machine fault: " + GetParam().message), std::string::npos) << error;
}

// The DSP at 220h takes a command once its write port is free.
void SendToDsp(uint8_t value) {
    while (platform::In8(0x22c) & 0x80) {
    }
    platform::Out8(0x22c, value);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, MachineFaultTest,
    testing::Values(Gap{"VideoModeTheBiosLacks", [] { platform::BiosSetVideoMode(0x12); },
                        "the video BIOS has no mode 12h"},
                    Gap{"DspCommandOfALaterCard", [] { SendToDsp(0x91); },
                        "the Sound Blaster's DSP has no command 91h"},
                    Gap{"TimerCountingInBcd", [] { platform::Out8(0x43, 0x37); },
                        "the timer's BCD counting is not modelled"},
                    Gap{"TimerStatusReadBack", [] { platform::Out8(0x43, 0xe2); },
                        "the timer's status read-back is not modelled"},
                    Gap{"PortClaimedTwice",
                        [] {
                            class Nothing : public pc::PortHandler {
                                uint8_t ReadPort(uint16_t) override { return 0; }
                                void WritePort(uint16_t, uint8_t) override {}
                            } nothing;
                            // The DSP already answers 22Ah.
                            const pc::PortRange range =
                                pc::Machine::Current().Ports().Register(0x22a, 0x22b, &nothing);
                        },
                        "port 022ah is claimed by two devices"},
                    Gap{"FastWayOnAPortNotHeld",
                        [] {
                            class Nothing : public pc::PortHandler {
                                uint8_t ReadPort(uint16_t) override { return 0; }
                                void WritePort(uint16_t, uint8_t) override {}
                            } nothing;
                            // The VGA holds 3DAh.
                            pc::Machine::Current().Ports().RegisterFastWay(0x3da, &nothing, {});
                        },
                        "a fast way for port 03dah, which the device does not hold"}));

// The modes and commands that are modelled go through without a fault.
TEST(MachineFault, ModelledModesAndCommandsRunOn) {
    pc::Machine machine(test::QuietConfig());
    const int status = machine.Run([] {
        platform::BiosSetVideoMode(0x13);
        platform::BiosSetVideoMode(0x83);  // text mode, the screen kept
        SendToDsp(0xd1);
        SendToDsp(0x48);  // the block size, taken and unused
        SendToDsp(0x00);
        SendToDsp(0x10);
        platform::Out8(0x43, 0x36);  // channel 0, mode 3, binary
        platform::Out8(0x43, 0xd2);  // read-back of channel 0's count only
    });
    EXPECT_EQ(status, 0);
}

// Each service advances the clock by one service call: it is charged once, whichever layer
// carries it out.
TEST(MachineCosts, EveryServiceCostsOneServiceCall) {
    const std::vector<std::pair<const char*, std::function<void()>>> services = {
        {"BiosGetVideoMode", [] { platform::BiosGetVideoMode(); }},
        {"BiosReadDisplayCombination", [] { platform::BiosReadDisplayCombination(); }},
        {"BiosKeyStatus", [] { platform::BiosKeyStatus(); }},
        {"DosInputStatus", [] { platform::DosInputStatus(); }},
        {"DosGetVector", [] { platform::DosGetVector(0x1c); }},
        {"DosSetVector",
         [] {
             platform::DosSetVector(0x60, platform::FarPtr{1, 2});
         }},
        {"WriteText", [] { platform::WriteText("x"); }},
        {"ClearTextScreen", [] { platform::ClearTextScreen(); }},
    };
    for (const auto& [name, call] : services) {
        pc::Machine machine(test::QuietConfig());
        machine.Events().Clear();  // no timer tick or retrace to take time on the way
        const pc::TimeNs before = machine.Now();
        call();
        EXPECT_EQ(machine.Now() - before, pc::Costs::kServiceCallNs) << name;
    }
}

}  // namespace
