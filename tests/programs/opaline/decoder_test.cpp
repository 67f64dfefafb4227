// Opaline's picture decoder: the tokens of the run-length code, streams that end early or
// whose runs would pass the block, and the program's own packed picture against the picture
// it was packed from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "programs/opaline/opaline.h"
#include "tests/programs/opaline/opaline_model.h"

namespace {

namespace op = programs::opaline;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUnwritten = 0x5a;  // what the block holds before the decoder runs
constexpr uint8_t kGuard = 0xa5;      // the block that follows it on the heap
constexpr uint32_t kGuardBytes = 4096;

// A machine with the 65000-byte block and, right behind it on the heap, a guard block.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        op::PictureBuffer = platform::HeapAllocate(op::kPictureBufferBytes);
        m_guard = platform::HeapAllocate(kGuardBytes);
        ASSERT_EQ(platform::Linear(m_guard), platform::Linear(op::PictureBuffer) + 65000);
        platform::FillB(op::PictureBuffer.segment, op::PictureBuffer.offset, kUnwritten, 65000);
        platform::FillB(m_guard.segment, m_guard.offset, kGuard, kGuardBytes);
    }

    Bytes Block() const {
        Bytes block(op::kPictureBufferBytes);
        platform::ReadFar(op::PictureBuffer, block.data(), op::kPictureBufferBytes);
        return block;
    }
    // True when the guard block is as it was.
    bool GuardIntact() const {
        Bytes guard(kGuardBytes);
        platform::ReadFar(m_guard, guard.data(), kGuardBytes);
        return std::all_of(guard.begin(), guard.end(), [](uint8_t b) { return b == kGuard; });
    }

    pc::Machine m_machine;
    platform::FarPtr m_guard{};
};

// A stream of E1 = F2h, E2 = 01h, the tokens, and a long run of 33h that completes the
// picture after the `produced` bytes the tokens give.
Bytes Stream(const Bytes& tokens, uint32_t produced) {
    Bytes stream{0xf2, 0x01};
    stream.insert(stream.end(), tokens.begin(), tokens.end());
    const uint32_t rest = op::kPictureBytes - produced;
    stream.insert(stream.end(),
                  {0xf2, 0x33, static_cast<uint8_t>(rest >> 8), static_cast<uint8_t>(rest & 0xff)});
    return stream;
}

struct TokenCase {
    const char* name;
    Bytes tokens;
    uint8_t value;   // the byte they give
    uint32_t count;  // how many times
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenTest : public DecoderTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTest, GivesItsBytesAndTheStreamGoesOnAfterIt) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(op::UnpackStream(Stream(c.tokens, c.count)), op::UnpackResult::kComplete);
    const Bytes block = Block();
    for (uint32_t n = 0; n < op::kPictureBufferBytes; ++n) {
        const uint8_t expected =
            n < c.count ? c.value : (n < op::kPictureBytes ? 0x33 : kUnwritten);
        ASSERT_EQ(block[n], expected) << "byte " << n;
    }
    EXPECT_TRUE(GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenTest,
    ::testing::Values(TokenCase{"Literal", {0x05}, 0x05, 1},
                      TokenCase{"LongRunOf1320Zeros", {0xf2, 0x00, 0x05, 0x28}, 0x00, 1320},
                      TokenCase{"ShortRunOfSeven", {0x01, 0xf1, 0x07}, 0xf1, 7},
                      TokenCase{"SingleF2hAsALongRunOfOne", {0xf2, 0xf2, 0x00, 0x01}, 0xf2, 1},
                      TokenCase{"Single01hAsAShortRunOfOne", {0x01, 0x01, 0x01}, 0x01, 1},
                      TokenCase{"SingleF2hAsAShortRunOfOne", {0x01, 0xf2, 0x01}, 0xf2, 1},
                      TokenCase{"LongRunOfZeroStoresNothing", {0xf2, 0x07, 0x00, 0x00}, 0x07, 0},
                      TokenCase{"ShortRunOfZeroStoresNothing", {0x01, 0x07, 0x00}, 0x07, 0},
                      TokenCase{"LiteralsInARow", {0x44, 0x44}, 0x44, 2}),
    [](const ::testing::TestParamInfo<TokenCase>& p) { return std::string(p.param.name); });

TEST_F(DecoderTest, TheLastTokenOvershootsWithinTheBlockAndWhatFollowsIsNotRead) {
    // 64760 bytes of 11h, then a run of 100 bytes of 22h that passes 64768, then tokens that
    // would write more.
    const Bytes stream{0xf2, 0x01, 0xf2, 0x11, 0xfc, 0xf8, 0x01,
                       0x22, 0x64, 0x05, 0x01, 0x06, 0x50};
    EXPECT_EQ(op::UnpackStream(stream), op::UnpackResult::kComplete);
    const Bytes block = Block();
    for (uint32_t n = 0; n < op::kPictureBufferBytes; ++n) {
        const uint8_t expected = n < 64760 ? 0x11 : (n < 64860 ? 0x22 : kUnwritten);
        ASSERT_EQ(block[n], expected) << "byte " << n;
    }
    EXPECT_TRUE(GuardIntact());
}

// A malformed stream: the bytes the decoder may read are the first `readable` of `stream`;
// the rest would change the picture if they were read.
struct BrokenCase {
    const char* name;
    Bytes stream;
    size_t readable;
    op::UnpackResult result;
    Bytes head;     // the picture's first bytes
    uint8_t after;  // every further byte up to 64768 (or up to 65000 when the stream overran)
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenStreamTest : public DecoderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenStreamTest, StaysInsideTheStreamAndTheBlock) {
    const BrokenCase& c = GetParam();
    // The readable bytes on their own, so that a read past them is also a read past the
    // vector (the sanitizer build reports it).
    const Bytes readable(c.stream.begin(), c.stream.begin() + static_cast<long>(c.readable));
    EXPECT_EQ(op::UnpackStream(readable), c.result);
    const Bytes block = Block();
    const uint32_t end =
        c.result == op::UnpackResult::kOverran ? op::kPictureBufferBytes : op::kPictureBytes;
    for (uint32_t n = 0; n < op::kPictureBufferBytes; ++n) {
        const uint8_t expected = n < c.head.size() ? c.head[n] : (n < end ? c.after : kUnwritten);
        ASSERT_EQ(block[n], expected) << "byte " << n;
    }
    EXPECT_TRUE(GuardIntact());

    // The same stream read through a view of the longer array gives the same.
    platform::FillB(op::PictureBuffer.segment, op::PictureBuffer.offset, kUnwritten, 65000);
    EXPECT_EQ(op::UnpackStream(std::span(c.stream).first(c.readable)), c.result);
    EXPECT_EQ(Block(), block);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStreamTest,
    ::testing::Values(
        // Three literals and nothing more: the rest of the picture becomes 0.
        BrokenCase{"EndsAfterThreeBytes",
                   {0xf2, 0x01, 0x05, 0x06, 0x07},
                   5,
                   op::UnpackResult::kEndedEarly,
                   {0x05, 0x06, 0x07},
                   0x00},
        BrokenCase{"Empty",
                   {0xf2, 0x01, 0xf2, 0x09, 0xff, 0xff},
                   0,
                   op::UnpackResult::kEndedEarly,
                   {},
                   0x00},
        BrokenCase{"OnlyTheEscapeCodes",
                   {0xf2, 0x01, 0xf2, 0x09, 0xff, 0xff},
                   2,
                   op::UnpackResult::kEndedEarly,
                   {},
                   0x00},
        // A long run whose count's low byte lies past the end: read, it would give 256 bytes.
        BrokenCase{"LongRunCutOff",
                   {0xf2, 0x01, 0x05, 0xf2, 0x07, 0x01, 0x00},
                   6,
                   op::UnpackResult::kEndedEarly,
                   {0x05},
                   0x00},
        BrokenCase{"LongRunWithoutItsCount",
                   {0xf2, 0x01, 0xf2, 0x07, 0x01, 0x00},
                   4,
                   op::UnpackResult::kEndedEarly,
                   {},
                   0x00},
        BrokenCase{"ShortRunCutOff",
                   {0xf2, 0x01, 0x08, 0x01, 0x07, 0x09},
                   5,
                   op::UnpackResult::kEndedEarly,
                   {0x08},
                   0x00},
        // A run of 65535 bytes at the start: cut at the block's end.
        BrokenCase{"LongRunPastTheBlock",
                   {0xf2, 0x01, 0xf2, 0x09, 0xff, 0xff, 0x05},
                   7,
                   op::UnpackResult::kOverran,
                   {},
                   0x09},
        // 64767 bytes, then a short run of 255 that would end at 65022.
        BrokenCase{"ShortRunPastTheBlock",
                   {0xf2, 0x01, 0xf2, 0x04, 0xfc, 0xff, 0x01, 0x04, 0xff},
                   9,
                   op::UnpackResult::kOverran,
                   {},
                   0x04}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

// The program's own stream against the picture draw_picture made, byte for byte.
TEST_F(DecoderTest, ThePackedPictureUnpacksToTheDrawnPicture) {
    const Bytes drawn = opaline_test::DrawnPicture();
    ASSERT_EQ(drawn.size(), op::kPictureBytes);
    ASSERT_GE(op::PackedPicture.size(), 2u);
    EXPECT_EQ(op::PackedPicture[0], 0xf2);
    EXPECT_EQ(op::PackedPicture[1], 0x01);
    op::UnpackPicture();
    const Bytes block = Block();
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), block.begin()));
    EXPECT_TRUE(std::all_of(block.begin() + op::kPictureBytes, block.end(),
                            [](uint8_t b) { return b == kUnwritten; }));
    EXPECT_TRUE(GuardIntact());
    // The stream ends with the token that completes the picture: without its last byte it ends
    // early.
    EXPECT_EQ(op::UnpackStream(op::PackedPicture.first(op::PackedPicture.size() - 1)),
              op::UnpackResult::kEndedEarly);
}

// The picture's single bytes F2h and 01h, which only a run can write, come as runs of one;
// every other token is what its bytes say.
TEST(PackedPicture, WritesSingleEscapeBytesAsRunsOfOne) {
    const Bytes drawn = opaline_test::DrawnPicture();
    ASSERT_EQ(drawn.size(), op::kPictureBytes);
    std::map<uint8_t, int> singles_in_picture;
    for (size_t n = 0; n < drawn.size(); ++n) {
        const bool single = (n == 0 || drawn[n - 1] != drawn[n]) &&
                            (n + 1 == drawn.size() || drawn[n + 1] != drawn[n]);
        if (single && (drawn[n] == 0xf2 || drawn[n] == 0x01)) ++singles_in_picture[drawn[n]];
    }
    // Both codes are colours of the picture (242 of the title, 1 of the dot display); 242
    // stands alone in places.
    EXPECT_GT(std::count(drawn.begin(), drawn.end(), 0xf2), 0);
    EXPECT_GT(std::count(drawn.begin(), drawn.end(), 0x01), 0);
    EXPECT_GT(singles_in_picture[0xf2], 0);

    std::map<uint8_t, int> runs_of_one;
    const auto& p = op::PackedPicture;
    for (size_t s = 2; s < p.size();) {
        if (p[s] == 0xf2) {
            if (p[s + 2] == 0 && p[s + 3] == 1) ++runs_of_one[p[s + 1]];
            s += 4;
        } else if (p[s] == 0x01) {
            if (p[s + 2] == 1) ++runs_of_one[p[s + 1]];
            s += 3;
        } else {
            s += 1;
        }
    }
    EXPECT_EQ(runs_of_one[0xf2], singles_in_picture[0xf2]);
    EXPECT_EQ(runs_of_one[0x01], singles_in_picture[0x01]);
}

}  // namespace
