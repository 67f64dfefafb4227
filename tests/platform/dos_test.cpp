// DOS and the runtime: vectors, break checking, the heap, files, and the small facilities.
#include "platform/pc/firmware/dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine_helpers.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// ---- vectors ------------------------------------------------------------------------------

void DoNothingHandler() {}

TEST(DosVectors, SetVectorWritesTheTableAndGetVectorReadsIt) {
    pc::Machine machine(test::QuietConfig());
    const platform::FarPtr handler = platform::RegisterInterruptHandler(&DoNothingHandler);
    // Registering the same function twice has to give the same address, since a handler is
    // recognised by comparing far pointers.
    EXPECT_EQ(platform::RegisterInterruptHandler(&DoNothingHandler), handler);
    const platform::FarPtr before = platform::DosGetVector(0x1b);
    platform::DosSetVector(0x1b, handler);
    EXPECT_EQ(platform::DosGetVector(0x1b), handler);
    // A table entry is four bytes, the offset word before the segment word: vector 1Bh has its
    // offset at 0000:006C (0x1b * 4) and its segment at 0000:006E.
    EXPECT_EQ(platform::PeekW(0, 0x1b * 4), handler.offset);
    EXPECT_EQ(platform::PeekW(0, 0x1b * 4 + 2), handler.segment);
    platform::DosSetVector(0x1b, before);
    EXPECT_EQ(platform::DosGetVector(0x1b), before);
    // The BIOS handlers stand where the vector table says.
    EXPECT_EQ(platform::DosGetVector(0x08), platform::MakeFar(0xf000, 0xfea5));
    EXPECT_EQ(platform::DosGetVector(0x09), platform::MakeFar(0xf000, 0xe987));
}

TEST(DosVectors, ACallToAnAddressWithoutCodeIsAMachineFault) {
    pc::Machine machine(test::QuietConfig());
    // No handler is registered at 1234:5678, and the fault comes back as Run's status 4, so the
    // test itself goes on.
    const int status = machine.Run([] {
        platform::DosSetVector(0x60, platform::MakeFar(0x1234, 0x5678));
        platform::CallInterruptHandler(platform::DosGetVector(0x60));
    });
    EXPECT_EQ(status, 4);
}

// ---- break checking -------------------------------------------------------------------------

class DosBreakTest : public ::testing::Test {
protected:
    // Polls the console status as the programs' main loops do, for a second of machine time.
    void PollStatus() {
        while (m_machine.Now() < m_until_ns) platform::DosInputStatus();
    }

    void TypeCtrl(pc::KeyCode key) {
        test::Hold(m_machine, test::kCtrl);
        test::Tap(m_machine, key);
        test::LetGo(m_machine, test::kCtrl);
    }

    pc::Machine m_machine{test::QuietConfig()};
    // This is a point in machine time, not a duration. A test that polls a second time has to move
    // it on first, or PollStatus returns at once.
    pc::TimeNs m_until_ns = pc::kNsPerSecond;
};

TEST_F(DosBreakTest, CtrlBreakReachesVector1BhAndTheStatusCallEndsTheProgram) {
    const int status = m_machine.Run([this] {
        // At 200 ms the press falls inside the second of polling, so the program is already in its
        // status loop when the break arrives.
        m_machine.Events().Schedule(200 * pc::kNsPerMs, [this] {
            m_machine.Keyboard().Press(test::kCtrl);
            m_machine.Keyboard().PressSpecial(pc::SpecialKey::kCtrlBreak);
            m_machine.Keyboard().Release(test::kCtrl);
        });
        PollStatus();
        ADD_FAILURE() << "the break did not end the program";
    });
    EXPECT_EQ(status, 255);
    // Bit 7 of 0040:0071 is the BIOS's note that Ctrl-Break was pressed; it is still set after the
    // program has ended.
    EXPECT_EQ(platform::PeekB(0x40, 0x71) & 0x80, 0x80);
}

TEST_F(DosBreakTest, CtrlCEndsTheProgramThroughTheStatusCall) {
    const int status = m_machine.Run([this] {
        // Typing alone ends nothing: the direct input test below types the same keys and finishes
        // with status 0. Here it is a status call in PollStatus that meets the Ctrl-C and ends the
        // program.
        TypeCtrl(test::kC);
        PollStatus();
    });
    EXPECT_EQ(status, 255);
}

// A global, because the handler is registered as a plain function and cannot capture a counter.
// Both the 1Bh and the 23h handler add to it.
int g_break_calls = 0;
void CountBreak() { ++g_break_calls; }

TEST_F(DosBreakTest, OwnHandlersKeepTheProgramRunning) {
    g_break_calls = 0;
    // Colossus's stub on 1Bh: Ctrl-Break does nothing, and no key is left for the program.
    platform::DosSetVector(0x1b, platform::RegisterInterruptHandler(&CountBreak));
    const int status = m_machine.Run([this] {
        test::Hold(m_machine, test::kCtrl);
        m_machine.Keyboard().PressSpecial(pc::SpecialKey::kCtrlBreak);
        test::LetGo(m_machine, test::kCtrl);
        PollStatus();
        EXPECT_EQ(platform::DosInputStatus(), 0x00);
    });
    EXPECT_EQ(status, 0);
    // The vector was set before Run and still took the break inside it, so starting a program does
    // not put the old handler back.
    EXPECT_EQ(g_break_calls, 1);
    // A handler on 23h that returns: DOS goes on with the call.
    platform::DosSetVector(0x23, platform::RegisterInterruptHandler(&CountBreak));
    // The first run used up the old deadline. Without a new one PollStatus would make no status
    // call, and the Ctrl-C would never be checked.
    m_until_ns = m_machine.Now() + pc::kNsPerSecond;
    const int again = m_machine.Run([this] {
        TypeCtrl(test::kC);
        PollStatus();
    });
    EXPECT_EQ(again, 0);
    // The count was not reset: one call came from 1Bh and one from 23h. The later polls of that
    // second did not report the same Ctrl-C again.
    EXPECT_EQ(g_break_calls, 2);
}

TEST_F(DosBreakTest, DirectInputGivesCtrlCAsCharacterThreeWithoutBreakCheck) {
    const int status = m_machine.Run([this] {
        TypeCtrl(test::kC);
        EXPECT_EQ(platform::DosDirectInput(), 3);
    });
    EXPECT_EQ(status, 0);
}

// ---- heap ---------------------------------------------------------------------------------

class HeapTest : public ::testing::Test {
protected:
    // Distances between blocks are taken on linear addresses, because normalised pointers may
    // differ in their segments as well as their offsets.
    static uint32_t At(platform::FarPtr p) { return platform::Linear(p); }
    pc::Machine m_machine{test::QuietConfig()};
};

TEST_F(HeapTest, BlocksComeInEightByteUnitsAtTheEndOfTheUsedHeap) {
    const uint32_t free_before = platform::HeapFreeTotal();
    const platform::FarPtr a = platform::HeapAllocate(1);
    const platform::FarPtr b = platform::HeapAllocate(9);
    const platform::FarPtr c = platform::HeapAllocate(8);
    // Sizes round up to multiples of eight: 1 takes 8 bytes, 9 takes 16 and 8 takes 8, which makes
    // the 32 bytes that the free total loses.
    EXPECT_EQ(At(b) - At(a), 8u);
    EXPECT_EQ(At(c) - At(b), 16u);
    EXPECT_LT(a.offset, 16) << "normalised: the whole segment is ahead of the block";
    EXPECT_EQ(free_before - platform::HeapFreeTotal(), 32u);
    // The last block gives its room back; a block below it leaves a hole that is reused.
    platform::HeapRelease(c, 8);
    EXPECT_EQ(At(platform::HeapAllocate(3)), At(c));
    // Released with the size it was asked for, 1, the block still leaves a hole of a full 8 bytes,
    // so the request for 8 below fits it.
    platform::HeapRelease(a, 1);
    EXPECT_EQ(At(platform::HeapAllocate(8)), At(a));
}

TEST_F(HeapTest, SpacerLoopMovesABlockEightBytesAPassUntilItFitsInOnePage) {
    // Colossus's placement of its DMA buffer, step by step.
    platform::HeapAllocate(65001);
    platform::HeapAllocate(65001);
    platform::FarPtr sample = platform::HeapAllocate(41736);
    const uint32_t first = At(sample);
    int passes = 0;
    // The low 16 bits are the place within a 64 KB DMA page. From 23000 at most, the block ends at
    // 23000 + 41736 = 64736, below 65536, so it cannot cross the page's end.
    while ((At(sample) & 0xffff) > 23000) {
        platform::HeapRelease(sample, 41736);
        // The spacer takes the first eight bytes of the room just released. Without it the next
        // allocation would return the same address and the loop would never end.
        platform::HeapAllocate(1);
        sample = platform::HeapAllocate(41736);
        EXPECT_EQ(At(sample) - first, 8u * static_cast<uint32_t>(++passes));
    }
    EXPECT_LE((At(sample) & 0xffff) + 41736, 0x10000u);
    // At least one pass is needed; if the block began in a good place, the loop would be skipped
    // and its steps left untested.
    EXPECT_GT(passes, 0);
}

TEST_F(HeapTest, LargestFreeIsTheLastBlockThatStillFits) {
    pc::MachineConfig config = test::QuietConfig();
    config.heap_bytes = 200'000;
    // Made after the fixture's own machine, this one is what the platform calls act on from here:
    // the sizes below are those of its heap.
    pc::Machine machine(config);
    EXPECT_EQ(platform::HeapLargestFree(), 200'000u);
    platform::HeapAllocate(65001);
    platform::HeapAllocate(65001);
    const uint32_t largest = platform::HeapLargestFree();
    // Each 65001 rounds up to 65008, so 200000 - 130016 = 69984 bytes remain.
    EXPECT_EQ(largest, 200'000u - 2 * 65008);
    const int status = machine.Run([largest] {
        platform::HeapAllocate(largest);
        EXPECT_EQ(platform::HeapLargestFree(), 0u);
        platform::HeapAllocate(1);
    });
    EXPECT_EQ(status, 203);
}

TEST_F(HeapTest, ExhaustionEndsTheProgramWithOutOfMemory) {
    std::string text;
    // Collects the text the machine shows. It is declared before the machine that holds a pointer
    // to it, so it is destroyed after that machine.
    struct Capture : pc::HostHooks {
        std::string* out;
        void OnText(std::string_view utf8) override { out->append(utf8); }
    } hooks;
    hooks.out = &text;
    pc::Machine machine(test::QuietConfig(), &hooks);
    int blocks = 0;
    const int status = machine.Run([&blocks] {
        // The loop has no way out of its own; Run returns because the failing HeapAllocate ends
        // the program from inside.
        for (;;) {
            platform::HeapAllocate(65001);
            ++blocks;
        }
    });
    EXPECT_EQ(status, 203);
    // The division rounds down to the whole blocks of 65008 bytes that fit between the heap's base
    // and the end of conventional memory. The request that fails never reaches the increment.
    EXPECT_EQ(blocks, static_cast<int>((pc::kConventionalEnd - pc::kHeapBaseLinear) / 65008));
    EXPECT_NE(text.find("Runtime error 203"), std::string::npos) << text;
    // A block larger than a segment can hold never comes.
    pc::Machine other(test::QuietConfig());
    EXPECT_EQ(other.Run([] { platform::HeapAllocate(0x10000); }), 203);
}

TEST_F(HeapTest, ReleasingABlockTheHeapNeverGaveIsAnInvalidPointer) {
    const platform::FarPtr a = platform::HeapAllocate(100);
    // The segment is the real block's, but offset 4 is no multiple of the eight-byte unit, so no
    // block starts there.
    EXPECT_EQ(m_machine.Run([a] { platform::HeapRelease(platform::MakeFar(a.segment, 4), 8); }),
              204);
}

// ---- files --------------------------------------------------------------------------------

class FilesTest : public ::testing::Test {
protected:
    // SKIMMER.F14 lies in both directories with different lengths, 3584 and 12 bytes, so a test
    // can tell which one was opened. ADIR.DAT is a directory with a file's name. The machine comes
    // last, as its configuration needs the finished paths.
    void SetUp() override {
        fs::create_directories(m_root / "cwd" / "SUBDIR");
        fs::create_directories(m_root / "data");
        Write(m_root / "cwd" / "SKIMMER.F14", std::string(3584, 'x'));
        Write(m_root / "cwd" / "SUBDIR" / "Inner.TXT", "inner");
        Write(m_root / "data" / "COLIMG.RAW", "data dir");
        Write(m_root / "data" / "SKIMMER.F14", "not this one");
        fs::create_directories(m_root / "cwd" / "ADIR.DAT");
        pc::MachineConfig config = test::QuietConfig();
        config.current_dir = (m_root / "cwd").string();
        config.data_dir = (m_root / "data").string();
        m_machine = std::make_unique<pc::Machine>(config);
    }
    void TearDown() override { m_machine.reset(); }
    // The stream is a temporary, so the file is flushed and closed by the time this returns.
    // Binary mode keeps the bytes from being translated.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Checks no errors itself: a failure stays pending for the caller to take, and file operations
    // are skipped until then.
    std::string ReadAll(const std::string& name) {
        const platform::FileHandle f = platform::FileOpen(name);
        std::string bytes(platform::FileSize(f), '\0');
        platform::FileReadHost(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
        platform::FileClose(f);
        return bytes;
    }

    // The order matters: m_root is initialised from m_scratch, so it has to be declared after it.
    test_support::ScratchDir m_scratch;
    fs::path m_root = m_scratch.Path();
    std::unique_ptr<pc::Machine> m_machine;
};

TEST_F(FilesTest, NamesAreCaseInsensitiveAndTheDataDirectoryComesSecond) {
    EXPECT_EQ(ReadAll("Skimmer.F14").size(), 3584u) << "the current directory first";
    EXPECT_EQ(ReadAll("colimg.raw"), "data dir");
    // The folder and the file name both match without regard to case, and the backslash separates
    // them as in DOS.
    EXPECT_EQ(ReadAll("subdir\\inner.txt"), "inner");
    EXPECT_EQ(platform::TakeIoError(), 0);
    // A name with a path is not looked up in the data directory.
    platform::FileOpen("..\\data\\nothere.raw");
    EXPECT_EQ(platform::TakeIoError(), platform::kErrorFileNotFound);
}

TEST_F(FilesTest, ErrorsStayPendingUntilTakenAndBlockTheOperationsMeanwhile) {
    EXPECT_EQ(platform::FileOpen("MISSING.DGT"), platform::kNoFile);
    EXPECT_TRUE(platform::IoErrorPending());
    EXPECT_EQ(platform::FileOpen("SKIMMER.F14"), platform::kNoFile) << "skipped while pending";
    // The skipped open did not replace the pending error; the first one is still reported.
    EXPECT_EQ(platform::TakeIoError(), platform::kErrorFileNotFound);
    EXPECT_EQ(platform::TakeIoError(), 0) << "taking clears it";
    // Only regular files open.
    EXPECT_EQ(platform::FileOpen("adir.dat"), platform::kNoFile);
    EXPECT_EQ(platform::TakeIoError(), platform::kErrorFileNotFound);
    // A short read of whole records is an error; the bytes that were there arrive.
    const platform::FileHandle f = platform::FileOpen("COLIMG.RAW");
    char buffer[16] = {};
    // The file holds 8 bytes and 16 are asked for. The buffer starts as zeros, so the text
    // compared below ends after those 8.
    EXPECT_EQ(platform::FileReadHost(f, buffer, sizeof buffer), 8u);
    EXPECT_EQ(std::string(buffer), "data dir");
    EXPECT_EQ(platform::TakeIoError(), platform::kErrorReadPastEnd);
    platform::FileClose(f);
    // The second close is deliberate: the handle is no longer open, and that is the error expected
    // next.
    platform::FileClose(f);
    EXPECT_EQ(platform::TakeIoError(), platform::kErrorFileNotOpen);
}

TEST_F(FilesTest, FileReadPutsTheBytesIntoFarMemory) {
    const platform::FarPtr block = platform::HeapAllocate(3584);
    const platform::FileHandle f = platform::FileOpen("SKIMMER.F14");
    EXPECT_EQ(platform::FileRead(f, block, 3584), 3584u);
    platform::FileClose(f);
    EXPECT_EQ(platform::TakeIoError(), 0);
    EXPECT_EQ(platform::PeekB(block.segment, block.offset), 'x');
    // The last byte is checked too, so a read that stopped early would show. A normalised offset
    // is below 16, so adding 3583 stays within 16 bits.
    EXPECT_EQ(platform::PeekB(block.segment, static_cast<uint16_t>(block.offset + 3583)), 'x');
}

TEST_F(FilesTest, CheckedReadErrorEndsTheProgramWithItsCode) {
    const int status = m_machine->Run([] {
        const platform::FileHandle f = platform::FileOpen("COLIMG.RAW");
        char buffer[64768];
        platform::FileReadHost(f, buffer, sizeof buffer);
        // Turns the pending error of the short read, 8 bytes out of 64768, into the end of the
        // program, with the error's number as its status.
        platform::CheckIoError();
        ADD_FAILURE() << "the program went on after a read error";
    });
    EXPECT_EQ(status, platform::kErrorReadPastEnd);
    EXPECT_EQ(m_machine->Run([] { platform::CheckIoError(); }), 0) << "nothing pending";
}

// ---- runtime facilities ---------------------------------------------------------------------

TEST(Runtime, RandomIsSeededByTheClockAndStaysInRange) {
    // Each call builds a fresh machine, so the clock setting is the one thing that differs between
    // the sequences.
    auto sequence = [](double clock_seconds) {
        pc::MachineConfig config;
        config.clock_seconds = clock_seconds;
        pc::Machine machine(config);
        platform::Randomize();
        std::vector<uint16_t> values;
        for (int i = 0; i < 50; ++i) values.push_back(platform::Random(360));
        return values;
    };
    const auto a = sequence(3600.0);
    EXPECT_EQ(a, sequence(3600.0));
    EXPECT_NE(a, sequence(7200.0));
    for (uint16_t v : a) EXPECT_LT(v, 360);
    pc::Machine machine(test::QuietConfig());
    // A range of zero has no values to draw from; the result is 0.
    EXPECT_EQ(platform::Random(0), 0);
}

// The width is a minimum: 12345 in width 3 is not cut. The sign counts as a character, so -7 in
// width 4 gets two spaces.
TEST(Runtime, IntToTextRightAlignsInTheWidth) {
    pc::Machine machine(test::QuietConfig());
    const struct {
        int32_t value;
        int width;
        const char* text;
    } cases[] = {
        {0, 0, "0"}, {42, 3, " 42"}, {-7, 4, "  -7"}, {12345, 3, "12345"}, {999, 3, "999"}};
    for (const auto& c : cases) EXPECT_EQ(platform::IntToText(c.value, c.width), c.text);
}

TEST(Runtime, DelayLetsMachineTimePassWithInterruptsRunning) {
    pc::Machine machine(test::QuietConfig());
    const uint32_t ticks = platform::PeekW(0x40, 0x6c);
    platform::DelayMs(1000);
    EXPECT_EQ(machine.Now(), 1000 * pc::kNsPerMs);
    // The BIOS counter at 0040:006C advances about 18.2 times a second, which gives 18 whole ticks
    // in 1000 ms.
    EXPECT_EQ(platform::PeekW(0x40, 0x6c) - ticks, 18u);
}

TEST(Runtime, ExitCodeIsTheRunStatusAndKeepsOneByte) {
    pc::Machine machine(test::QuietConfig());
    EXPECT_EQ(machine.Run([] { platform::Exit(7); }), 7);
    // Only the low byte survives: 0x1ff becomes 0xff. The run after it returns 0, so an exit code
    // does not carry over to the next program.
    EXPECT_EQ(machine.Run([] { platform::Exit(0x1ff); }), 0xff);
    EXPECT_EQ(machine.Run([] {}), 0);
}

TEST(Runtime, CommandLineHoldsTheProgramsOwnArguments) {
    pc::MachineConfig config = test::QuietConfig();
    config.args = {"LISTE.TXT", "b"};
    pc::Machine machine(config);
    EXPECT_EQ(platform::ArgCount(), 2);
    EXPECT_EQ(platform::Arg(1), "LISTE.TXT");
    EXPECT_EQ(platform::Arg(2), "b");
    // Arguments count from 1, and an index past the last gives an empty string.
    EXPECT_EQ(platform::Arg(3), "");
}

}  // namespace
