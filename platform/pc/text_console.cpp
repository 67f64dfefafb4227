/*
 * Writes code page 437 text to the emulated screen and to the host. Put handles one byte at a
 * time: it stores a character cell in text memory and moves the cursor kept in the BIOS data area.
 * Write also converts the text to UTF-8 and collects it in m_pending_echo until a newline or Flush
 * hands it over. Outside the text modes the cursor still moves and the host still gets the text,
 * but video memory is left alone.
 */
#include "platform/pc/text_console.h"

#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"

namespace pc {

namespace {

// Unicode code points of code page 437, 80h-FFh.
constexpr char16_t kHigh[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef,
    0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
    0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa,
    0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4,
    0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248,
    0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0};
// 00h-1Fh as glyphs, and 7Fh.
constexpr char16_t kLow[32] = {
    0x0020, 0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25d8, 0x25cb, 0x25d9, 0x2642,
    0x2640, 0x266a, 0x266b, 0x263c, 0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7, 0x25ac, 0x21a8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221f, 0x2194, 0x25b2, 0x25bc};

// Three bytes are enough, because the tables hold 16-bit values. For example, 2592h becomes E2h
// 96h 92h.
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

// Control codes come out as their glyphs here: 0Ah gives 25D9h, not a line break. ToUtf8 picks out
// the codes that must keep their effect before it calls this.
void TextConsole::AppendUtf8(std::string& out, uint8_t ch) {
    if (ch >= 0x80) {
        AppendCodePoint(out, kHigh[ch - 0x80]);
    } else if (ch == 0x7f) {
        AppendCodePoint(out, 0x2302);
    } else if (ch < 0x20) {
        AppendCodePoint(out, kLow[ch]);
    } else {
        out.push_back(static_cast<char>(ch));
    }
}

std::string TextConsole::ToUtf8(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        const auto ch = static_cast<uint8_t>(c);
        if (ch == '\n' || ch == '\t') {
            // Newline and tab pass through unchanged, while return, bell and backspace are
            // dropped, so "A\r\n" becomes "A\n". A backspace does not take back a character
            // already echoed.
            out.push_back(static_cast<char>(ch));
        } else if (ch == '\r' || ch == 7 || ch == 8) {
            continue;
        } else {
            AppendUtf8(out, ch);
        }
    }
    return out;
}

// An unfinished line is dropped here, not handed to the host.
void TextConsole::Reset() { m_pending_echo.clear(); }

bool TextConsole::TextMode() {
    // Bit 7 is masked off, so a stored 83h counts as mode 3.
    const uint8_t mode = m_machine.Mem().Raw()[kBdaVideoMode] & 0x7f;
    return mode <= 3 || mode == 7;
}

void TextConsole::Scroll() {
    Memory& mem = m_machine.Mem();
    // The copy must run upwards: the source lies 160 bytes above the target, so each byte is read
    // before it is overwritten. It moves 24 rows, 3840 bytes.
    for (uint32_t i = 0; i < (kRows - 1) * kColumns * 2; ++i) {
        mem.Write8(kTextBuffer + i, mem.Read8(kTextBuffer + kColumns * 2 + i));
    }
    for (uint32_t i = 0; i < kColumns; ++i) {
        // 0720h is a space in the low byte and attribute 07h in the high byte.
        mem.Write16(kTextBuffer + ((kRows - 1) * kColumns + i) * 2, 0x0720);
    }
}

void TextConsole::Put(uint8_t ch) {
    // The cursor is read from memory for each character and stored back, column first and then
    // row, so a move made there between two characters counts.
    uint8_t* cursor = m_machine.Mem().Raw() + kBdaCursorPos;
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
                // Row 1, column 2 is cell 82, at B80A4h; an "A" is stored there as 0741h.
                m_machine.Mem().Write16(kTextBuffer + (row * kColumns + column) * 2,
                                        static_cast<uint16_t>(kAttribute << 8 | ch));
            }
            if (++column >= kColumns) {
                column = 0;
                ++row;
            }
    }
    // A newline or a wrap after column 79 can take the row to 25; the screen then scrolls once and
    // the cursor stays on row 24.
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
        // With "ab\ncd" pending, the host gets "ab\n" and "cd" waits for its newline or for Flush.
        m_machine.Host().OnText(std::string_view(m_pending_echo).substr(0, last_newline + 1));
        m_pending_echo.erase(0, last_newline + 1);
    }
}

void TextConsole::Flush() {
    if (m_pending_echo.empty()) return;
    m_machine.Host().OnText(m_pending_echo);
    m_pending_echo.clear();
}

void TextConsole::Clear() {
    if (TextMode()) {
        for (uint32_t i = 0; i < kRows * kColumns; ++i) m_machine.Mem().Write16(kTextBuffer + i * 2, 0x0720);
    }
    m_machine.Mem().Raw()[kBdaCursorPos] = 0;
    m_machine.Mem().Raw()[kBdaCursorPos + 1] = 0;
}

}  // namespace pc
