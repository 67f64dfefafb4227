// The DOS console's text output: characters written at the BIOS cursor into the 80 x 25 text
// buffer at B800h (white on black), scrolling at the bottom, and the same text echoed to the
// host in UTF-8, converted from code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/board/memory.h"

namespace pc {

// Where the console's text goes besides the screen: the host.
class TextSink {
public:
    virtual ~TextSink() = default;
    // Text written to the console, already converted to UTF-8.
    virtual void OnText(std::string_view /*utf8*/) {}
};

class TextConsole {
public:
    TextConsole(Memory& memory, TextSink& echo) : m_memory(memory), m_echo(echo) {}
    void Reset();
    void Write(std::string_view cp437);
    void Clear();
    // Hands a last unfinished line to the host (at the end of a run).
    void Flush();
    // Code page 437 to UTF-8 (control codes 00h-1Fh other than CR, LF, BS, BEL, TAB map to
    // their glyphs, as the screen shows them).
    static std::string ToUtf8(std::string_view cp437);
    static void AppendUtf8(std::string& out, uint8_t cp437);

private:
    void Put(uint8_t ch);
    void Scroll();
    bool TextMode();

    Memory& m_memory;
    TextSink& m_echo;
    std::string m_pending_echo;
};

}  // namespace pc
