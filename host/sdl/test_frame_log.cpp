#include "host/sdl/test_frame_log.h"

#include <cstdlib>

#include "host/common/image_io.h"
#include "host/common/message_line.h"
#include "host/sdl/pacer.h"

namespace host {

namespace {

// A fingerprint of a frame's picture: FNV-1a over its size and its pixels, a 32-bit word at a
// time.
uint64_t PictureHash(const pc::Frame& frame) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint64_t word) { hash = (hash ^ word) * 1099511628211ull; };
    mix(static_cast<uint64_t>(frame.width));
    mix(static_cast<uint64_t>(frame.height));
    for (uint32_t pixel : frame.pixels.Rgb()) mix(pixel);
    return hash;
}

}  // namespace

TestFrameLog::TestFrameLog(const char* program) : m_program(program) {
    if (const char* dump = std::getenv("KIT_SDL_DUMP_FRAME")) m_dump_file = dump;
    m_print_stats = std::getenv("KIT_SDL_STATS") != nullptr;
    if (const char* log = std::getenv("KIT_SDL_FRAME_LOG")) {
        m_file = std::fopen(log, "w");
        if (!m_file) std::fprintf(stderr, "%s: cannot write %s\n", program, OneLine(log).c_str());
    }
}

TestFrameLog::~TestFrameLog() {
    if (m_file) std::fclose(m_file);
}

void TestFrameLog::Finished(const pc::Frame& frame) {
    if (!m_file) return;
    std::fprintf(m_file, "frame %llu %lld %016llx\n", static_cast<unsigned long long>(frame.number),
                 static_cast<long long>(frame.time_ns),
                 static_cast<unsigned long long>(PictureHash(frame)));
    std::fflush(m_file);
}

void TestFrameLog::Controls(const char* state, int speed_log2, pc::TimeNs machine_ns) {
    if (m_file && (state != m_logged_state || speed_log2 != m_logged_speed)) {
        std::fprintf(m_file, "controls %s %d %lld %lld\n", state, speed_log2,
                     static_cast<long long>(machine_ns), static_cast<long long>(WallNs()));
        std::fflush(m_file);
    }
    m_logged_state = state;
    m_logged_speed = speed_log2;
}

void TestFrameLog::Taken(const pc::Frame& frame) {
    m_taken_time_ns = frame.time_ns;
    if (!m_dump_file.empty()) m_taken = frame;
}

void TestFrameLog::Shown(uint64_t shown) {
    if (shown == m_noted_shown) return;
    m_noted_shown = shown;
    if (!m_dump_file.empty()) m_presented = m_taken;
    if (!m_file) return;
    std::fprintf(m_file, "present %llu %lld %lld\n", static_cast<unsigned long long>(shown),
                 static_cast<long long>(m_taken_time_ns), static_cast<long long>(WallNs()));
    std::fflush(m_file);
}

void TestFrameLog::Ended(int status, pc::TimeNs machine_ns, const pc::Frame& end_screen) {
    // The end screen bears the last frame's number: the frame dump takes it here.
    if (!m_dump_file.empty() && end_screen.width > 0) m_presented = end_screen;
    if (!m_file) return;
    std::fprintf(m_file, "ended %d %lld %lld\n", status, static_cast<long long>(machine_ns),
                 static_cast<long long>(WallNs()));
    std::fflush(m_file);
}

bool TestFrameLog::WriteDump() const {
    if (m_dump_file.empty() || m_presented.width <= 0) return true;
    std::string error;
    if (WritePng(m_dump_file, m_presented, error)) return true;
    std::fprintf(stderr, "%s: %s\n", m_program, OneLine(error).c_str());
    return false;
}

}  // namespace host
