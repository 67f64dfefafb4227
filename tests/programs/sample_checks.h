// What every DGT sample of the programs must be: a loop of 41736 bytes that uses much of the
// 8-bit range around the zero line 80h, whose seam from the last byte to the first is no bigger
// a step than nine in ten of the loop's own neighbouring bytes (no click where it repeats).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace program_test {

inline void ExpectSeamlessLoopOverTheRange(const std::vector<uint8_t>& sample) {
    ASSERT_EQ(sample.size(), 41736u);
    int low = 255, high = 0;
    int64_t sum = 0;
    std::vector<int> steps;
    for (size_t i = 0; i < sample.size(); ++i) {
        low = std::min<int>(low, sample[i]);
        high = std::max<int>(high, sample[i]);
        sum += sample[i];
        if (i > 0) steps.push_back(std::abs(sample[i] - sample[i - 1]));
    }
    EXPECT_LT(low, 40);
    EXPECT_GT(high, 215);
    EXPECT_NEAR(static_cast<double>(sum) / static_cast<double>(sample.size()), 128.0, 2.0);
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(std::abs(sample.front() - sample.back()), steps[steps.size() * 9 / 10])
        << "the seam is no bigger a step than nine in ten of the loop's own";
}

}  // namespace program_test
