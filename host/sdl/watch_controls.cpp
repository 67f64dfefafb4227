#include "host/sdl/watch_controls.h"

#include <algorithm>
#include <vector>

namespace host {

std::string SpeedText(int speed_log2) {
    const std::string power = std::to_string(1 << (speed_log2 < 0 ? -speed_log2 : speed_log2));
    return speed_log2 < 0 ? "1/" + power : power;
}

WatchControls::WatchControls(int speed_log2, bool paused)
    : m_speed_log2(std::clamp(speed_log2, kMinSpeedLog2, kMaxSpeedLog2)), m_paused(paused) {}

void WatchControls::TogglePause() {
    m_paused = !m_paused;
    m_steps = 0;
}

void WatchControls::Step() {
    m_paused = true;
    ++m_steps;
}

void WatchControls::Slower() { m_speed_log2 = std::max(m_speed_log2 - 1, kMinSpeedLog2); }

void WatchControls::Faster() { m_speed_log2 = std::min(m_speed_log2 + 1, kMaxSpeedLog2); }

std::string WatchControls::Title(const std::string& program_title, bool silent) const {
    std::vector<std::string> parts;
    if (m_fast_forward)
        parts.emplace_back("fast forward");
    else if (m_paused)
        parts.emplace_back("paused");
    if (m_speed_log2 != 0) parts.push_back("speed " + SpeedText(m_speed_log2));
    if (silent && m_speed_log2 != 0 && !m_fast_forward) parts.emplace_back("no sound");
    if (parts.empty()) return program_title;
    std::string title = program_title + " - ";
    for (size_t i = 0; i < parts.size(); ++i) title += (i ? ", " : "") + parts[i];
    return title;
}

}  // namespace host
