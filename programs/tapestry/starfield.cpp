// The starfield and the level bars of TAPESTRY. Both are drawn with XorPixel, so drawing a
// point again at the same place erases it and leaves the text beneath intact. Their screen
// offsets are relative to ScrollRow; the erase adds ScrollDelta, because the scroll step has
// moved ScrollRow since the point was drawn.
#include "kit/graphics/mode_y.h"
#include "kit/sound/timer_player.h"
#include "platform/platform.h"
#include "programs/tapestry/tapestry.h"

namespace programs::tapestry {

std::array<Star, kStars> StarField{};
// Two grey shades and white of the BIOS palette: the faster the star, the brighter.
const std::array<uint8_t, 3> StarColours = {25, 29, 15};
int16_t StarSpeedFactor = 1;
std::array<uint8_t, kLevelBars> LevelRing{};
uint8_t LevelRingIndex = 1;

namespace {

constexpr int kScreenWidth = 360;
constexpr uint8_t kBarColour = 14;  // yellow
constexpr int kBarTop = 450;        // screen offset of a bar for sample byte 0

// Row sums are formed in 32 bits and used in their low 16 bits, as the pixel address wraps.
int16_t Row(int32_t sum) { return static_cast<int16_t>(static_cast<uint16_t>(sum & 0xffff)); }

void XorBars(int32_t delta) {
    for (int i = 1; i <= kLevelBars; ++i) {
        const int16_t y = Row(int32_t{ScrollRow} + kBarTop + LevelRing[i - 1] / 10 + delta);
        kit::graphics::XorPixel(static_cast<int16_t>(340 + 2 * i), y, kBarColour);
        kit::graphics::XorPixel(static_cast<int16_t>(341 + 2 * i), y, kBarColour);
    }
}

}  // namespace

void InitStars() {
    for (Star& star : StarField) {
        star.x = static_cast<int16_t>(platform::Random(359));
        star.y = static_cast<int16_t>(platform::Random(478) + 1);
        star.speed = static_cast<int16_t>(platform::Random(3));
    }
}

void DrawStars() {
    for (const Star& star : StarField) {
        kit::graphics::XorPixel(star.x, Row(int32_t{ScrollRow} + star.y), StarColours[star.speed]);
    }
}

void InitLevelBars() {
    kit::sound::LastSample = 128;
    LevelRingIndex = 1;
    LevelRing.fill(128);
    XorBars(0);
}

void DrawLevelBars() {
    XorBars(ScrollDelta);
    LevelRingIndex = static_cast<uint8_t>(LevelRingIndex + 1);
    if (LevelRingIndex > kLevelBars) LevelRingIndex = 1;
    LevelRing[LevelRingIndex - 1] = kit::sound::LastSample;
    XorBars(0);
}

void MoveStars() {
    for (Star& star : StarField) {
        const uint8_t colour = StarColours[star.speed];
        kit::graphics::XorPixel(star.x, Row(int32_t{ScrollRow} + star.y + ScrollDelta), colour);
        star.x = static_cast<int16_t>(star.x + (star.speed + 1) * StarSpeedFactor);
        if (star.x < 0) star.x = static_cast<int16_t>(star.x + kScreenWidth);
        if (star.x > kScreenWidth - 1) star.x = static_cast<int16_t>(star.x - kScreenWidth);
        kit::graphics::XorPixel(star.x, Row(int32_t{ScrollRow} + star.y), colour);
    }
}

}  // namespace programs::tapestry
