// The poll-loop detector on its own: sequences of reads and breaks, and whether (and until when)
// they form a poll loop.
#include "platform/pc/poll_detector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = pc::PollDetector::Kind;

// One step of a case: a read (kind, address, value, stable until) or a break.
struct Step {
    Kind kind = Kind::kNone;  // kNone: a break (a write, a call)
    uint32_t address = 0;
    uint32_t value = 0;
    pc::TimeNs stable_until_ns = 0;
};
constexpr Step kBreak{};
Step Port(uint32_t port, uint32_t value, pc::TimeNs until = 500) {
    return {Kind::kPort8, port, value, until};
}
Step Mem(uint32_t linear, uint32_t value) { return {Kind::kMem16, linear, value, pc::kNever}; }

struct Case {
    std::string name;
    std::vector<Step> steps;
    // What the last step gives: nothing, or the moment the loop's answers can change.
    std::optional<pc::TimeNs> found;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PollDetectorTest : public testing::TestWithParam<Case> {};

TEST_P(PollDetectorTest, FindsTheLoopAndItsEarliestChange) {
    const Case& c = GetParam();
    pc::PollDetector detector;
    std::optional<pc::TimeNs> last;
    for (const Step& step : c.steps) {
        if (step.kind == Kind::kNone) {
            detector.Break();
            last.reset();
        } else {
            pc::TimeNs stable = 0;
            last =
                detector.NoteRead(step.kind, step.address, step.value, step.stable_until_ns, stable)
                    ? std::optional<pc::TimeNs>(stable)
                    : std::nullopt;
        }
    }
    EXPECT_EQ(last, c.found);
}

const Step a = Port(0x3da, 0x00, 700);
const Step b = Mem(0x46c, 0x1234);
const Step c = Port(0x22e, 0x7f, 300);
const Step d = Port(0x60, 0x1e, pc::kNever);

INSTANTIATE_TEST_SUITE_P(
    Cases, PollDetectorTest,
    testing::Values(
        Case{"OneReadTwiceIsNoLoopYet", {a, a}, std::nullopt},
        Case{"OneReadThreeTimesIsALoop", {a, a, a}, 700},
        Case{"TwoReadsAlternatingThreeRounds", {a, b, a, b, a, b}, 700},
        Case{"FourReadsThreeRoundsTakeTheEarliest", {a, b, c, d, a, b, c, d, a, b, c, d}, 300},
        Case{"FiveReadsAreTooLongALoop",
             {a, b, c, d, Port(0x61, 0), a, b, c, d, Port(0x61, 0), a, b, c, d, Port(0x61, 0)},
             std::nullopt},
        Case{"AnAnswerThatChangesBreaksTheRepeat", {a, a, Port(0x3da, 0x08, 700)}, std::nullopt},
        Case{"AnotherAddressBreaksTheRepeat", {a, a, Port(0x3db, 0x00)}, std::nullopt},
        Case{"ABreakStartsAfresh", {a, a, kBreak, a, a}, std::nullopt},
        Case{"AfterABreakThreeMoreReadsMakeALoop", {a, a, kBreak, a, a, a}, 700},
        Case{"ReadsThatNeverChangeGiveNever", {d, d, d}, pc::kNever},
        Case{"AByteAndAWordReadOfOnePortDiffer",
             {a, Step{Kind::kPort16, 0x3da, 0x00, 700}, a},
             std::nullopt}));

}  // namespace
