// TAPESTRY's built-in text: 343 lines, each a length-prefixed string of capacity 45 (the length
// byte 45, then 45 characters of code page 437, padded with spaces), line 1 at index 0. The
// table is generated at build time from data/tapestry/scroll_text.txt (make_scroll_text).
#pragma once

#include <array>
#include <cstdint>

namespace programs::tapestry {

constexpr int kScrollLines = 343;
constexpr int kScrollColumns = 45;
using ScrollLine = std::array<uint8_t, 1 + kScrollColumns>;

extern const std::array<ScrollLine, kScrollLines> ScrollText;

}  // namespace programs::tapestry
