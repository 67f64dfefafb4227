// The interrupt controllers as a program sees them: delivery between operations in priority
// order, masks, in-service lines blocking until their end of interrupt, the slave on line 2.
#include <gtest/gtest.h>

#include <vector>

#include "machine_helpers.h"
#include "platform/pc/board/pic8259.h"

namespace {

using platform::Out8;

std::vector<int> g_taken;   // IRQ numbers in the order their handlers ran
uint8_t g_no_eoi_mask = 0;  // master lines whose handler leaves the end of interrupt out
bool g_flag_in_handler = true;

template <int Irq>
void RecordingHandler() {
    g_taken.push_back(Irq);
    g_flag_in_handler = platform::InterruptsEnabled();
    if (Irq >= 8) Out8(0xa0, 0x20);
    if (Irq < 8 && (g_no_eoi_mask & (1u << Irq))) return;
    Out8(0x20, 0x20);
}

class InterruptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_taken.clear();
        g_no_eoi_mask = 0;
        Install<3>();
        Install<4>();
        Install<5>();
        Install<6>();
        Install<10>();
        Install<11>();
        // Only the test's lines open: the timer and the keyboard stay quiet.
        Out8(0x21, 0x83);  // lines 2 to 6 open
        Out8(0xa1, 0xf3);  // slave lines 10 and 11 open
    }

    template <int Irq>
    void Install() {
        const uint8_t vector =
            Irq < 8 ? static_cast<uint8_t>(0x08 + Irq) : static_cast<uint8_t>(0x70 + Irq - 8);
        platform::DosSetVector(vector, platform::RegisterInterruptHandler(&RecordingHandler<Irq>));
    }

    // A device raises its line; the next operation (here 1 us of waiting) takes it.
    void Raise(int irq) {
        m_machine.Pics().Request(irq);
        test::Wait(m_machine, pc::kNsPerUs);
    }

    pc::Machine m_machine{test::QuietConfig()};
};

TEST_F(InterruptsTest, PendingLinesAreTakenInPriorityOrderWithTheSlaveOnLineTwo) {
    platform::DisableInterrupts();
    for (int irq : {6, 5, 11, 4, 3, 10}) m_machine.Pics().Request(irq);
    platform::PeekB(0, 0);
    EXPECT_TRUE(g_taken.empty()) << "delivered with the interrupt flag clear";
    platform::EnableInterrupts();
    EXPECT_EQ(g_taken, (std::vector<int>{10, 11, 3, 4, 5, 6}));
    EXPECT_FALSE(g_flag_in_handler) << "a handler runs with interrupts disabled";
    EXPECT_TRUE(platform::InterruptsEnabled());
}

TEST_F(InterruptsTest, MaskedLineWaitsInTheRequestRegisterUntilUnmasked) {
    Out8(0x21, 0x83 | 0x10);  // mask line 4
    Raise(4);
    Raise(5);
    EXPECT_EQ(g_taken, (std::vector<int>{5}));
    Out8(0x20, 0x0a);  // OCW3: read the request register
    EXPECT_EQ(platform::In8(0x20) & 0x10, 0x10);
    Out8(0x21, 0x83);  // unmasked: taken right after the write
    EXPECT_EQ(g_taken, (std::vector<int>{5, 4}));
    Out8(0x20, 0x0b);  // OCW3: read the in-service register
    EXPECT_EQ(platform::In8(0x20), 0x00);
}

TEST_F(InterruptsTest, LineInServiceBlocksItselfAndLowerLinesUntilEndOfInterrupt) {
    g_no_eoi_mask = 1u << 5;
    Raise(5);
    EXPECT_EQ(g_taken, (std::vector<int>{5}));
    Raise(6);
    Raise(5);
    EXPECT_EQ(g_taken, (std::vector<int>{5})) << "lines 5 and 6 blocked while 5 is in service";
    Raise(4);  // higher priority: gets through, and its EOI ends line 4 only
    EXPECT_EQ(g_taken, (std::vector<int>{5, 4}));
    g_no_eoi_mask = 0;
    Out8(0x20, 0x20);  // the missing end of interrupt for line 5
    EXPECT_EQ(g_taken, (std::vector<int>{5, 4, 5, 6}));
}

// Both specific forms of the end of interrupt (60h + n, and the rotating E0h + n) end line n.
TEST_F(InterruptsTest, SpecificEndOfInterruptEndsTheNamedLine) {
    for (const uint8_t command : {uint8_t{0x65}, uint8_t{0xe5}}) {
        g_taken.clear();
        g_no_eoi_mask = 1u << 5;
        Raise(5);
        Raise(5);
        EXPECT_EQ(g_taken, (std::vector<int>{5}));
        g_no_eoi_mask = 0;
        Out8(0x20, command);
        EXPECT_EQ(g_taken, (std::vector<int>{5, 5})) << "command " << int{command};
    }
}

TEST_F(InterruptsTest, MaskedSlaveRequestDoesNotHoldUpLowerMasterLines) {
    Out8(0xa1, 0xf3 | 0x08);  // mask slave line 11
    Raise(11);
    Raise(5);
    EXPECT_EQ(g_taken, (std::vector<int>{5})) << "a masked slave request must not hold up line 5";
    Out8(0xa1, 0xf3);
    EXPECT_EQ(g_taken, (std::vector<int>{5, 11}));
}

TEST_F(InterruptsTest, UnclaimedLinesEndTheirOwnInterrupt) {
    // Lines without a program handler go to the BIOS, which sends the end of interrupt, so a
    // stray request does not block the lines below it.
    platform::DosSetVector(0x0b, platform::DosGetVector(0x0a));
    Raise(3);
    Raise(4);
    EXPECT_EQ(g_taken, (std::vector<int>{4}));
    platform::DosSetVector(0x72, platform::DosGetVector(0x77));
    Raise(10);
    Raise(11);
    EXPECT_EQ(g_taken, (std::vector<int>{4, 11}));
}

TEST(Pic8259, InitialisationSequenceSetsTheVectorBaseAndClearsTheMask) {
    pc::Pic8259 pic(0x08);
    pic.Reset(0x08, 0xff);
    pic.WriteCommand(0x11);  // ICW1, ICW4 follows
    pic.WriteData(0x50);     // ICW2: vector base
    pic.WriteData(0x04);     // ICW3
    pic.WriteData(0x01);     // ICW4
    EXPECT_EQ(pic.Imr(), 0x00);
    pic.Request(3);
    ASSERT_EQ(pic.PendingLine(), 3);
    EXPECT_EQ(pic.Acknowledge(3), 0x53);
    pic.WriteCommand(0x63);  // specific end of interrupt for line 3
    EXPECT_EQ(pic.Isr(), 0x00);
}

}  // namespace
