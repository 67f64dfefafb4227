// Loading the listed file into the line store, as a DOS text file.
#include <array>

#include "programs/skimmer/skimmer.h"

namespace programs::skimmer {

std::array<platform::FarPtr, kMaxLines + 1> LineBlocks{};
int16_t LineCount = 0;

namespace {

constexpr uint8_t kCarriageReturn = 0x0d;
constexpr uint8_t kLineFeed = 0x0a;
constexpr uint8_t kCtrlZ = 0x1a;
constexpr int kEndOfText = -1;

// The file read through a buffer of 128 bytes, the runtime's text-file buffer: one record at a
// time, a short last record at the end of the file.
class TextReader {
public:
    explicit TextReader(platform::FileHandle file) : m_file(file) {}

    // The next character without taking it, or kEndOfText at a Ctrl-Z or the end of the file.
    int Peek() {
        if (m_ended) return kEndOfText;
        if (m_next == m_filled && !Fill()) return kEndOfText;
        if (m_buffer[m_next] == kCtrlZ) m_ended = true;
        return m_ended ? kEndOfText : m_buffer[m_next];
    }
    void Take() { ++m_next; }
    bool Failed() const { return m_failed; }

private:
    bool Fill() {
        m_filled = platform::FileReadHost(m_file, m_buffer.data(), kRecordBytes, false);
        m_next = 0;
        if (platform::TakeIoError() != 0) m_failed = true;
        if (m_failed || m_filled == 0) m_ended = true;
        return !m_ended;
    }

    platform::FileHandle m_file;
    static constexpr uint32_t kRecordBytes = 128;
    std::array<uint8_t, kRecordBytes> m_buffer{};
    uint32_t m_filled = 0;
    uint32_t m_next = 0;
    bool m_ended = false;
    bool m_failed = false;
};

// Reads one line: its first 80 characters into `line` (already spaces), the rest up to and
// including its end skipped.
void ReadLine(TextReader& reader, std::array<uint8_t, kLineChars>& line) {
    size_t kept = 0;
    for (int c = reader.Peek(); c != kEndOfText; c = reader.Peek()) {
        reader.Take();
        if (c == kCarriageReturn) {
            if (reader.Peek() == kLineFeed) reader.Take();
            return;
        }
        if (kept < line.size()) line[kept++] = static_cast<uint8_t>(c);
    }
}

}  // namespace

bool LoadTextFile(platform::FileHandle file) {
    TextReader reader(file);
    int16_t n = 1;
    while (reader.Peek() != kEndOfText && n <= kMaxLines &&
           platform::HeapLargestFree() > kLineBlockBytes) {
        const platform::FarPtr block = platform::HeapAllocate(kLineBlockBytes);
        LineBlocks[static_cast<size_t>(n)] = block;
        std::array<uint8_t, kLineChars> line;
        line.fill(' ');
        ReadLine(reader, line);
        platform::WriteFar(platform::FarPtr{static_cast<uint16_t>(block.offset + 1), block.segment},
                           line.data(), kLineChars);
        ++n;
    }
    LineCount = static_cast<int16_t>(n - 1);
    return !reader.Failed();
}

}  // namespace programs::skimmer
