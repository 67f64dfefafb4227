// The machine itself: the clock and its declared waits, far memory, the trace.
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine_helpers.h"
#include "platform/pc/board/port_bus.h"

namespace {

// A device at port 300h whose status bit rises at a fixed moment. It can describe its answer to
// a declared wait, or keep the default (read by read).
class StatusDevice : public pc::PortHandler {
public:
    StatusDevice(pc::Machine& machine, pc::TimeNs ready_ns, bool tells)
        : m_machine(machine), m_ready_ns(ready_ns), m_tells(tells) {
        m_range = machine.Ports().Register(0x300, 0x300, this);
    }
    uint8_t ReadPort(uint16_t) override {
        ++reads;
        return m_machine.Now() >= m_ready_ns ? 0x80 : 0x00;
    }
    void WritePort(uint16_t, uint8_t) override {}
    bool FindAnswer(uint16_t, pc::TimeNs from_ns, pc::TimeNs until_ns,
                    const pc::WaitCondition& condition, pc::AnswerSpan& span) override {
        if (!m_tells) return false;
        span = pc::SpanOfStep(from_ns, until_ns, m_ready_ns, 0x00, 0x80, condition);
        return true;
    }
    int reads = 0;

private:
    pc::Machine& m_machine;
    pc::TimeNs m_ready_ns;
    bool m_tells;
    pc::PortRange m_range;
};

TEST(Machine, ADeclaredWaitOnADeviceThatTellsReadsOnlyAroundEvents) {
    pc::Machine machine(test::QuietConfig());
    const pc::TimeNs ready_ns = 3 * pc::kNsPerSecond + 123'456;
    StatusDevice device(machine, ready_ns, true);
    const pc::TimeNs start_ns = machine.Now();
    EXPECT_EQ(platform::WaitIn8(0x300, 0x80, platform::WaitUntil::kDiffer, 0), 0x80);
    // The first read of the loop's grid that sees the bit; the grid starts anew after each
    // interrupt handler, so the last read lies less than a read after the change.
    EXPECT_GE(machine.Now(), ready_ns);
    EXPECT_LT(machine.Now(), ready_ns + pc::Costs::kPortAccessNs);
    EXPECT_GT(machine.Now() - start_ns, 0);
    // The first read, one read through each event on the way (55 timer ticks, 210 frames'
    // retraces) and the last one.
    EXPECT_LT(device.reads, 2 + 3 * 20 + 3 * 80);
}

TEST(Machine, ADeclaredWaitOnADeviceThatDoesNotTellReadsEveryAccess) {
    pc::Machine machine(test::QuietConfig());
    StatusDevice device(machine, 5 * pc::kNsPerMs, false);
    platform::WaitIn8(0x300, 0x80, platform::WaitUntil::kDiffer, 0);
    EXPECT_NEAR(device.reads, 5000, 50) << "one read a microsecond, the port's cost";
}

TEST(Machine, AWaitOnAMemoryWordEndsWhenTheHandlerThatChangedItIsDone) {
    // The keyboard buffer's tail word moves when the BIOS keyboard handler stores the key.
    pc::Machine machine(test::QuietConfig());
    pc::TimeNs handler_done_ns = 0;
    machine.Events().Schedule(2 * pc::kNsPerSecond,
                              [&machine] { machine.Keyboard().Press(test::kA); });
    const uint16_t tail = platform::PeekW(0x40, 0x1c);
    const uint16_t now_tail =
        platform::WaitPeekW(0x40, 0x1c, 0xffff, platform::WaitUntil::kDiffer, tail);
    handler_done_ns = machine.Now();
    EXPECT_EQ(now_tail, static_cast<uint16_t>(tail + 2));
    // The key's byte reaches the controller a byte time after the press; the BIOS handler
    // then runs (its entry, its own work and its port accesses) and the wait ends as it returns.
    const pc::TimeNs byte_ns = 2 * pc::kNsPerSecond + pc::Keyboard::kByteIntervalNs;
    EXPECT_GT(handler_done_ns, byte_ns + pc::Costs::kInterruptEntryNs + pc::Costs::kBiosHandlerNs);
    EXPECT_LT(handler_done_ns, byte_ns + 50 * pc::kNsPerUs);
}

TEST(Machine, ADeclaredWaitForAChangeThatNeverComesIsAMachineFault) {
    pc::Machine machine(test::QuietConfig());
    testing::internal::CaptureStderr();
    const int status = machine.Run([&machine] {
        machine.Events().Clear();  // no timer, no display: nothing will ever happen
        platform::WaitPeekW(0x2000, 0, 0xffff, platform::WaitUntil::kDiffer, 0);
    });
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 4);
    EXPECT_NE(error.find("waits for a change that never comes"), std::string::npos) << error;
}

// Reads of conventional memory take no time: a loop of them written out is never skipped, and
// one that goes on without end at one moment stops the run with a fault naming the declared
// wait, where it would otherwise hang. A loop of such reads that ends by itself runs as it is.
TEST(Machine, AnUndeclaredLoopOfFreeReadsWithoutEndIsAMachineFault) {
    pc::MachineConfig config = test::QuietConfig();
    config.max_reads_at_one_moment = 100'000;
    pc::Machine machine(config);
    const pc::TimeNs start_ns = machine.Now();
    uint32_t sum = 0;
    for (int i = 0; i < 99'999; ++i) sum += platform::PeekB(0x2000, 0);
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(machine.Now(), start_ns) << "the reads took no time";
    platform::PokeB(0x2000, 1, 0);  // a write: the count starts anew
    testing::internal::CaptureStderr();
    const int status = machine.Run([] {
        while (platform::PeekW(0x40, 0x6c) == 0) {
        }
    });
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 4);
    EXPECT_NE(error.find("reads memory without end at one moment"), std::string::npos) << error;
    EXPECT_NE(error.find("0046ch"), std::string::npos) << error;
    EXPECT_NE(error.find("platform::WaitPeekW"), std::string::npos) << error;
    EXPECT_EQ(machine.Now(), start_ns);
}

TEST(Machine, PowerOnLeavesVectorsAndDataAreaAsTheBiosDoes) {
    pc::Machine machine(test::QuietConfig());
    EXPECT_EQ(platform::PeekW(0x40, 0x1a), 0x001e) << "keyboard buffer head";
    EXPECT_EQ(platform::PeekW(0x40, 0x1c), 0x001e) << "keyboard buffer tail";
    EXPECT_EQ(platform::PeekW(0x40, 0x63), 0x03d4) << "CRT controller port";
    EXPECT_EQ(platform::PeekB(0x40, 0x17), 0x00) << "shift state";
    EXPECT_EQ(platform::PeekB(0x40, 0x100), 0x00) << "Print Screen ready";
    EXPECT_EQ(platform::PeekW(0x40, 0x6c), 0x0000) << "midnight";
    EXPECT_EQ(platform::PeekW(0x40, 0x13), 640) << "kilobytes of conventional memory";
    EXPECT_EQ(platform::PeekB(0x40, 0x49), 0x03) << "text mode";
    // Unused vectors lead to an interrupt return: calling one does nothing.
    platform::CallInterruptHandler(platform::DosGetVector(0x60));
}

// EmsPresent's test: eight bytes at offset 10 of the segment that vector 67h names.
std::string EmsName() {
    const platform::FarPtr v = platform::DosGetVector(0x67);
    std::string name;
    for (uint16_t i = 0; i < 8; ++i)
        name += static_cast<char>(platform::PeekB(v.segment, static_cast<uint16_t>(10 + i)));
    return name;
}

TEST(Machine, EmsDriverSignatureIsThereOnlyWhenAskedFor) {
    {
        pc::Machine machine(test::QuietConfig());
        EXPECT_NE(EmsName(), "EMMXXXX0");
    }
    pc::MachineConfig config = test::QuietConfig();
    config.ems = true;
    pc::Machine machine(config);
    EXPECT_EQ(EmsName(), "EMMXXXX0");
}

TEST(Machine, WordAccessAtTheEndOfASegmentWrapsToItsStart) {
    pc::Machine machine(test::QuietConfig());
    platform::PokeW(0x3000, 0xffff, 0xbbaa);
    EXPECT_EQ(platform::PeekB(0x3000, 0xffff), 0xaa);
    EXPECT_EQ(platform::PeekB(0x3000, 0x0000), 0xbb);
    EXPECT_EQ(platform::PeekW(0x3000, 0xffff), 0xbbaa);
    platform::FillW(0x3000, 0x0010, 0x1234, 3);
    EXPECT_EQ(platform::PeekW(0x3000, 0x0014), 0x1234);
    EXPECT_EQ(platform::PeekB(0x3000, 0x0016), 0x00);
    platform::CopyB(platform::MakeFar(0x3000, 0x0100), platform::MakeFar(0x3000, 0x0010), 6);
    EXPECT_EQ(platform::PeekW(0x3000, 0x0102), 0x1234);
    // The same physical byte through two far addresses.
    EXPECT_EQ(platform::PeekW(0x3010, 0x0000), 0x1234);
}

TEST(Machine, SixteenBitOutputWritesLowByteToThePortAndHighByteToTheNext) {
    pc::Machine machine(test::QuietConfig());
    machine.EnableTrace(true, false);
    platform::Out16(0x3c4, 0x0f02);
    platform::In8(0x300);
    ASSERT_EQ(machine.Trace().size(), 2u);
    EXPECT_EQ(machine.Trace()[0].kind, pc::BusEvent::Kind::kPortWrite);
    EXPECT_EQ(machine.Trace()[0].width, 16);
    EXPECT_EQ(machine.Trace()[0].value, 0x0f02u);
    EXPECT_EQ(machine.Trace()[1].value, 0xffu) << "an unclaimed port reads FFh";
    EXPECT_EQ(machine.Trace()[1].time_ns - machine.Trace()[0].time_ns, pc::Costs::kPortAccessNs);
}

// A device at 300h-301h with a fast way for reads of 300h and a register pair at 300h (index
// 05h): the bus takes them in place of the virtual ways, on every access, traced or not, and
// they go with the device's range.
class FastDevice : public pc::PortHandler {
public:
    explicit FastDevice(pc::PortBus& bus) : m_bus(bus) {
        m_range = bus.Register(0x300, 0x301, this);
        bus.RegisterFastWay(0x300, this, {.read = [](pc::PortHandler& chip, uint16_t port) {
                                ++static_cast<FastDevice&>(chip).fast_reads;
                                return static_cast<uint8_t>(port >> 4);
                            }});
        RegisterPair();
    }
    void RegisterPair() {
        m_bus.RegisterPair(0x300, this,
                           {.index = &index,
                            .data = &reg5,
                            .derived = &low_bits,
                            .index_value = 0x05,
                            .derived_mask = 0x03});
    }
    uint8_t ReadPort(uint16_t) override {
        ++slow_reads;
        return 0x11;
    }
    void WritePort(uint16_t, uint8_t value) override { slow_bytes.push_back(value); }
    void Release() { m_range.Release(); }
    int fast_reads = 0;
    int slow_reads = 0;
    uint8_t index = 0;
    uint8_t reg5 = 0;
    uint8_t low_bits = 0;
    std::vector<uint8_t> slow_bytes;

private:
    pc::PortBus& m_bus;
    pc::PortRange m_range;
};

TEST(Machine, APortsFastWayAndRegisterPairTakeTheirAccessesAndGoWithTheRange) {
    pc::Machine machine(test::QuietConfig());
    FastDevice device(machine.Ports());
    machine.EnableTrace(true, false);
    EXPECT_EQ(platform::In8(0x300), 0x30);
    EXPECT_EQ(platform::In8(0x301), 0x11) << "a port without a fast way goes to ReadPort";
    platform::Out16(0x300, 0xbe05);
    EXPECT_EQ(device.index, 0x05);
    EXPECT_EQ(device.reg5, 0xbe);
    EXPECT_EQ(device.low_bits, 0x02) << "the derived byte is the data under its mask";
    platform::Out16(0x300, 0x7706);  // another index: the two byte writes
    platform::Out8(0x300, 0x42);     // no fast way for byte writes
    EXPECT_EQ(device.fast_reads, 1);
    EXPECT_EQ(device.slow_reads, 1);
    EXPECT_EQ(device.reg5, 0xbe);
    EXPECT_EQ(device.slow_bytes, (std::vector<uint8_t>{0x06, 0x77, 0x42}));
    ASSERT_EQ(machine.Trace().size(), 5u);
    EXPECT_EQ(machine.Trace()[0].value, 0x30u) << "the fast read's answer is recorded";
    EXPECT_EQ(machine.Trace()[2].value, 0xbe05u) << "the pair's write is recorded";
    EXPECT_EQ(machine.Trace()[3].time_ns - machine.Trace()[2].time_ns,
              2 * pc::Costs::kPortAccessNs);

    machine.Ports().DropPair(0x300);
    platform::Out16(0x300, 0x1105);
    EXPECT_EQ(device.reg5, 0xbe) << "a dropped pair goes to the device's writes";
    EXPECT_EQ(device.slow_bytes.size(), 5u);
    device.RegisterPair();
    platform::Out16(0x300, 0x2205);
    EXPECT_EQ(device.reg5, 0x22) << "registered again";

    device.Release();
    EXPECT_EQ(platform::In8(0x300), 0xff) << "the fast way went with the range";
    platform::Out16(0x300, 0x3305);
    EXPECT_EQ(device.fast_reads, 1);
    EXPECT_EQ(device.reg5, 0x22) << "the pair went with the range";
}

TEST(Machine, ARegisterPairNeedsBothPortsOfItsDevice) {
    pc::Machine machine(test::QuietConfig());
    FastDevice device(machine.Ports());
    uint8_t byte = 0;
    EXPECT_THROW(machine.Ports().RegisterPair(0x301, &device,
                                              {.index = &byte, .data = &byte, .derived = &byte}),
                 pc::MachineFault)
        << "302h is not the device's";
    EXPECT_THROW(machine.Ports().RegisterPair(0x300, &device, {.index = &byte}), pc::MachineFault)
        << "no registers";
}

// The same program on two machines: the same port traffic at the same times, interrupts
// included, and the same text.
struct Captured : pc::HostHooks {
    std::string text;
    void OnText(std::string_view utf8) override { text.append(utf8); }
};

int g_handler_calls = 0;
void TimerHook() {
    ++g_handler_calls;
    platform::Out8(0x20, 0x20);
}

void BusyProgram() {
    g_handler_calls = 0;
    platform::Randomize();
    platform::DisableInterrupts();
    const platform::FarPtr old = platform::DosGetVector(0x08);
    platform::DosSetVector(0x08, platform::RegisterInterruptHandler(&TimerHook));
    platform::Out8(0x43, 0x36);
    platform::Out8(0x40, 0xa9);
    platform::Out8(0x40, 0x04);
    platform::EnableInterrupts();
    for (int i = 0; i < 200; ++i) {
        while (platform::In8(0x3da) & 8) {
        }
        while (!(platform::In8(0x3da) & 8)) {
        }
        platform::Out8(0x3c8, static_cast<uint8_t>(platform::Random(256)));
        if (platform::DosInputStatus())
            platform::WriteLine("key " + platform::IntToText(platform::DosDirectInput()));
    }
    platform::DosSetVector(0x08, old);
    platform::WriteLine("calls " + platform::IntToText(g_handler_calls));
}

TEST(Machine, TwoIdenticalRunsGiveIdenticalTracesAndText) {
    auto run = [](Captured& hooks) {
        pc::MachineConfig config = test::QuietConfig();
        config.clock_seconds = 4321;
        pc::Machine machine(config, &hooks);
        machine.EnableTrace(true, false);
        machine.Events().Schedule(pc::kNsPerSecond,
                                  [&machine] { machine.Keyboard().Press(test::kA); });
        EXPECT_EQ(machine.Run(&BusyProgram), 0);
        return machine.Trace();
    };
    Captured first, second;
    const std::vector<pc::BusEvent> a = run(first);
    const std::vector<pc::BusEvent> b = run(second);
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(first.text, second.text);
    EXPECT_NE(first.text.find("key 97"), std::string::npos) << first.text;
}

}  // namespace

// A string move over plain memory: ascending byte by byte, so a move to the left shifts the
// bytes and a move one to the right repeats the first; the same whether or not memory is
// traced, and a traced move records every read and write. A word move into the video window
// reads its plain source and writes through the VGA.
TEST(Machine, StringMovesCopyAscendingWhetherTracedOrNot) {
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        pc::Machine machine(test::QuietConfig());
        machine.EnableTrace(false, traced);
        for (uint16_t i = 0; i < 8; ++i) platform::PokeB(0x3000, i, static_cast<uint8_t>(10 + i));
        machine.ClearTrace();
        platform::CopyB(platform::MakeFar(0x3000, 0), platform::MakeFar(0x3000, 2), 6);
        if (traced) {
            EXPECT_EQ(machine.Trace().size(), 12u);
        }
        for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(platform::PeekB(0x3000, i), 12 + i);
        platform::CopyB(platform::MakeFar(0x3000, 1), platform::MakeFar(0x3000, 0), 5);
        for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(platform::PeekB(0x3000, i), 12) << i;

        platform::BiosSetVideoMode(0x13);
        platform::PokeW(0x3000, 0x20, 0x2211);
        platform::PokeW(0x3000, 0x22, 0x4433);
        platform::CopyW(platform::MakeFar(0xa000, 320), platform::MakeFar(0x3000, 0x20), 2);
        for (uint16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(platform::PeekB(0xa000, static_cast<uint16_t>(320 + i)), 0x11 * (i + 1));
        }
    }
}
