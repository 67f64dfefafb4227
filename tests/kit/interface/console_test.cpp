// Console services: F14 font files, the EMS driver check and the keyboard services.
#include "kit/interface/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, the DOS current directory of its machine.
class FontFiles {
public:
    // A file of `size` bytes, byte i holding i * 7 + 3.
    std::vector<uint8_t> Write(const std::string& name, size_t size) const {
        std::vector<uint8_t> bytes(size);
        // The pattern repeats only after 256 bytes, because 7 and 256 share no factor, so a block
        // read from a wrong position shows up unless the shift is a multiple of 256.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole file is on disk before a machine opens it.
        std::ofstream(m_dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    }

    pc::MachineConfig Config() const {
        pc::MachineConfig config;
        config.current_dir = m_dir.string();
        return config;
    }

private:
    test_support::ScratchDir m_scratch;
    // Initialised from m_scratch, so it must stay declared after it: members are constructed in
    // declaration order.
    fs::path m_dir = m_scratch.Path();
};

// Copies a block out of the machine's memory into a vector, so that it can be compared with the
// bytes Write returned.
std::vector<uint8_t> BlockBytes(platform::FarPtr block, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    platform::ReadFar(block, bytes.data(), count);
    return bytes;
}

TEST(LoadFont, BaseNameGetsTheF14Extension) {
    const FontFiles files;
    const auto tapestry = files.Write("TAPESTRY.F14", 3584);
    const auto unnamed = files.Write(".F14", 3584);
    pc::Machine machine(files.Config());
    struct Case {
        const char* base_name;
        const std::vector<uint8_t>* contents;
    };
    // The lower-case name must find the upper-case file, and an empty name becomes just ".F14".
    for (const Case& c :
         {Case{"TAPESTRY", &tapestry}, Case{"tapestry", &tapestry}, Case{"", &unnamed}}) {
        platform::FarPtr font{};
        EXPECT_EQ(kit::interface::LoadFont(font, c.base_name), 0) << '"' << c.base_name << '"';
        EXPECT_EQ(BlockBytes(font, 3584), *c.contents) << '"' << c.base_name << '"';
    }
}

TEST(LoadFont, ReadsExactlyTheFirst3584Bytes) {
    const FontFiles files;
    const auto bytes = files.Write("LONG.F14", 3585);
    pc::Machine machine(files.Config());
    // A sentinel behind the block shows that nothing is read past it.
    const platform::FarPtr font_probe = platform::HeapAllocate(3584 + 8);
    // Releasing the probe lets LoadFont's allocation land at the same address, which puts the
    // sentinel directly behind the font. The comparison of font with font_probe below confirms
    // that it did.
    platform::HeapRelease(font_probe, 3584 + 8);
    const platform::FarPtr behind{static_cast<uint16_t>(font_probe.offset + 3584),
                                  font_probe.segment};
    // The file's surplus byte, number 3584, is 3584 * 7 + 3 = 25091, or 03h in its low eight bits.
    // Reading it as well would therefore change the EEh here.
    platform::PokeB(behind.segment, behind.offset, 0xee);

    platform::FarPtr font{};
    EXPECT_EQ(kit::interface::LoadFont(font, "LONG"), 0);
    EXPECT_EQ(font, font_probe);
    EXPECT_EQ(BlockBytes(font, 3584), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3584));
    EXPECT_EQ(platform::PeekB(behind.segment, behind.offset), 0xee);
}

// One byte short is already a failure. Each failed load still costs the heap 3584 bytes, so the
// block stays the caller's, and the second failure gets a block of its own.
TEST(LoadFont, ShortOrMissingFileFailsWithTheBlockAllocated) {
    const FontFiles files;
    const auto bytes = files.Write("SHORT.F14", 3583);
    pc::Machine machine(files.Config());
    const uint32_t free_before = platform::HeapFreeTotal();

    platform::FarPtr font{};
    EXPECT_EQ(kit::interface::LoadFont(font, "SHORT"), -1);
    EXPECT_FALSE(platform::IoErrorPending());  // taken and cleared
    EXPECT_EQ(BlockBytes(font, 3583), bytes);  // what could be read is there
    EXPECT_EQ(platform::HeapFreeTotal(), free_before - 3584);

    platform::FarPtr missing{};
    EXPECT_EQ(kit::interface::LoadFont(missing, "NOSUCH"), -1);
    EXPECT_FALSE(platform::IoErrorPending());
    EXPECT_NE(missing, font);
    EXPECT_EQ(platform::HeapFreeTotal(), free_before - 2 * 3584);
}

TEST(FreeFont, ReleasesTheBlockAndReportsAPendingError) {
    const FontFiles files;
    files.Write("F.F14", 3584);
    pc::Machine machine(files.Config());
    const uint32_t free_before = platform::HeapFreeTotal();
    platform::FarPtr font{};
    ASSERT_EQ(kit::interface::LoadFont(font, "F"), 0);
    const platform::FarPtr kept = font;
    EXPECT_EQ(kit::interface::FreeFont(font), 0);
    EXPECT_EQ(platform::HeapFreeTotal(), free_before);
    EXPECT_EQ(font, kept);  // the variable is not cleared

    ASSERT_EQ(kit::interface::LoadFont(font, "F"), 0);
    // This has to come after LoadFont, which would otherwise meet the error itself. FreeFont then
    // returns -1 for an error that is not its own, yet still gives the block back, as the free
    // total shows.
    platform::FileOpen("NOSUCH.F14");  // leaves an error pending
    EXPECT_EQ(kit::interface::FreeFont(font), -1);
    EXPECT_FALSE(platform::IoErrorPending());
    EXPECT_EQ(platform::HeapFreeTotal(), free_before);
}

TEST(EmsPresent, LooksForTheDriverNameBehindVector67h) {
    for (const bool ems : {true, false}) {
        std::vector<std::string> args = {"program", "--headless"};
        if (ems) args.push_back("--ems");
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so they are taken only once args is
        // complete: a later push_back could move the strings.
        for (std::string& arg : args) argv.push_back(arg.data());
        host::HostOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error));
        pc::Machine machine(options.machine);
        EXPECT_EQ(kit::interface::EmsPresent(), ems) << (ems ? "--ems" : "no --ems");
    }
    // A machine with the default configuration leaves vector 67h at 0:0, which must count as no
    // driver.
    pc::Machine machine;
    EXPECT_EQ(platform::DosGetVector(0x67), (platform::FarPtr{0, 0}));
    EXPECT_FALSE(kit::interface::EmsPresent());
    // A segment of our own whose name field differs in one character, or in case.
    constexpr uint16_t kSegment = 0x3000;
    // Only the segment of the vector matters to the check: the offset 12h is deliberately not that
    // of the name, which lies at offset 10 of the segment.
    platform::DosSetVector(0x67, platform::MakeFar(kSegment, 0x12));
    // Only the first name may match. The others differ in the last character, in the case of all
    // letters, in the case of one, and in the first character.
    for (const char* name : {"EMMXXXX0", "EMMXXXX1", "emmxxxx0", "EMMXXxX0", "XMMXXXX0"}) {
        for (uint16_t i = 0; i < 8; ++i) {
            platform::PokeB(kSegment, static_cast<uint16_t>(10 + i), static_cast<uint8_t>(name[i]));
        }
        EXPECT_EQ(kit::interface::EmsPresent(), std::string(name) == "EMMXXXX0") << name;
    }
}

class KeyboardTest : public ::testing::Test {
protected:
    void Tap(pc::KeyCode key) {
        m_machine.Keyboard().Press(key);
        m_machine.Keyboard().Release(key);
        // Advances the machine's clock by 20 ms so that the press and the release are both handled
        // before the test looks for the key.
        m_machine.RunUntil(m_machine.Now() + 20 * pc::kNsPerMs);
    }

    pc::Machine m_machine;
};

TEST_F(KeyboardTest, FlushKeyboardDropsTheKeysTypedAhead) {
    EXPECT_FALSE(kit::interface::KeyPending());
    for (const int make : {0x1e, 0x30, 0x2e})
        Tap(pc::KeyCode{static_cast<uint8_t>(make), false});  // a, b, c
    EXPECT_TRUE(kit::interface::KeyPending());
    kit::interface::FlushKeyboard();
    // Words 1Ah and 1Ch of segment 40h are the head and tail of the BIOS keyboard buffer; equal
    // pointers mean that it is empty.
    EXPECT_EQ(platform::PeekW(0x40, 0x1a), platform::PeekW(0x40, 0x1c));
    EXPECT_FALSE(kit::interface::KeyPending());
    EXPECT_FALSE(kit::interface::KeyPending());
    // A key typed after the flush must be the first one read, with nothing of a, b or c before it.
    Tap(pc::KeyCode{0x12, false});  // e
    EXPECT_TRUE(kit::interface::KeyPending());
    EXPECT_EQ(kit::interface::ReadKey(), 'e');
    EXPECT_FALSE(kit::interface::KeyPending());
}

TEST_F(KeyboardTest, KeysWithoutACharacterReadAsZeroThenTheirScanCode) {
    struct Case {
        const char* name;
        pc::KeyCode key;
        std::vector<uint8_t> reads;
    };
    // The flag in the key code tells the grey keys from the keypad ones, yet both down keys read
    // alike: 0, then 50h = 80. Escape has a character, 27, so one read takes it.
    const Case cases[] = {
        {"keypad down", {0x50, false}, {0, 80}},
        {"grey down", {0x50, true}, {0, 80}},
        {"grey up", {0x48, true}, {0, 72}},
        {"escape", {0x01, false}, {27}},
    };
    for (const Case& c : cases) {
        Tap(c.key);
        for (const uint8_t expected : c.reads) {
            // Between the 0 and the scan code a key must still count as pending, although the key
            // was struck only once.
            EXPECT_TRUE(kit::interface::KeyPending()) << c.name;
            EXPECT_EQ(kit::interface::ReadKey(), expected) << c.name;
        }
        EXPECT_FALSE(kit::interface::KeyPending()) << c.name;
    }
}

}  // namespace
