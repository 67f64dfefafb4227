/*
 * Draws program text on the emulated screen and gathers the same text for the host. Write sends
 * each byte through Put, then adds the converted string to m_pending_echo, which reaches the sink
 * in whole lines or at Flush. The cursor lives in the BIOS data area, not in this class, so a
 * cursor moved there by the program is obeyed. Outside text modes the cursor still moves and the
 * echo still flows, but video memory is left alone.
 */
#include "platform/pc/firmware/text_console.h"

#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/firmware/cp437.h"

namespace pc {

namespace {

// Handles code points up to FFFFh, in one to three bytes: 2302h becomes E2 8C 82.
void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

constexpr uint32_t kTextBuffer = 0xb8000;
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kAttribute = 0x07;

}  // namespace

void TextConsole::AppendUtf8(std::string& out, uint8_t ch) {
    if (ch >= 0x80) {
        AppendCodePoint(out, kCp437High[ch - 0x80]);
    } else if (ch == 0x7f) {
        AppendCodePoint(out, 0x2302);
    } else if (ch < 0x20) {
        AppendCodePoint(out, kCp437Low[ch]);
    } else {
        out.push_back(static_cast<char>(ch));
    }
}

std::string TextConsole::ToUtf8(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        const auto ch = static_cast<uint8_t>(c);
        if (ch == '\n' || ch == '\t') {
            out.push_back(static_cast<char>(ch));
        } else if (ch == '\r' || ch == 7 || ch == 8) {
            // Dropped, so CR LF reaches the host as a bare LF, and a backspace does not take back
            // the character before it.
            continue;
        } else {
            AppendUtf8(out, ch);
        }
    }
    return out;
}

void TextConsole::Reset() { m_pending_echo.clear(); }

bool TextConsole::TextMode() {
    const uint8_t mode = m_memory.Raw()[kBdaVideoMode] & 0x7f;
    return mode <= 3 || mode == 7;
}

void TextConsole::Scroll() {
    Memory& mem = m_memory;
    // The source lies 160 bytes ahead, so going up from the lowest address reads each byte before
    // it is overwritten.
    for (uint32_t i = 0; i < (kRows - 1) * kColumns * 2; ++i) {
        mem.Write8(kTextBuffer + i, mem.Read8(kTextBuffer + kColumns * 2 + i));
    }
    for (uint32_t i = 0; i < kColumns; ++i) {
        mem.Write16(kTextBuffer + ((kRows - 1) * kColumns + i) * 2, 0x0720);
    }
}

void TextConsole::Put(uint8_t ch) {
    uint8_t* cursor = m_memory.Raw() + kBdaCursorPos;
    int column = cursor[0];
    int row = cursor[1];
    switch (ch) {
        case '\r':
            column = 0;
            break;
        case '\n':
            ++row;
            break;
        case 8:
            if (column > 0) --column;
            break;
        case 7:
            break;
        default:
            if (TextMode()) {
                // Row 2, column 5 is cell 165, at B814Ah.
                m_memory.Write16(kTextBuffer + (row * kColumns + column) * 2,
                                 static_cast<uint16_t>(kAttribute << 8 | ch));
            }
            // Wraps as soon as column 79 is filled, so a character in the last cell of row 24
            // scrolls at once.
            if (++column >= kColumns) {
                column = 0;
                ++row;
            }
    }
    if (row >= kRows) {
        if (TextMode()) Scroll();
        row = kRows - 1;
    }
    cursor[0] = static_cast<uint8_t>(column);
    cursor[1] = static_cast<uint8_t>(row);
}

void TextConsole::Write(std::string_view cp437) {
    for (char c : cp437) Put(static_cast<uint8_t>(c));
    m_pending_echo += ToUtf8(cp437);
    // The host gets whole lines, so that a program's messages stay together.
    const size_t last_newline = m_pending_echo.rfind('\n');
    if (last_newline != std::string::npos) {
        // The sink gets a view into m_pending_echo that the erase below invalidates, so it must
        // copy what it keeps.
        m_echo.OnText(std::string_view(m_pending_echo).substr(0, last_newline + 1));
        m_pending_echo.erase(0, last_newline + 1);
    }
}

void TextConsole::Flush() {
    if (m_pending_echo.empty()) return;
    m_echo.OnText(m_pending_echo);
    m_pending_echo.clear();
}

void TextConsole::Clear() {
    if (TextMode()) {
        for (uint32_t i = 0; i < kRows * kColumns; ++i)
            m_memory.Write16(kTextBuffer + i * 2, 0x0720);
    }
    // The cursor goes home in graphics modes too.
    m_memory.Raw()[kBdaCursorPos] = 0;
    m_memory.Raw()[kBdaCursorPos + 1] = 0;
}

}  // namespace pc
