// Turns Colossus's message (data/colossus/scroll_message.txt) into the built-in table
// ScrollMessage: 1083 glyph codes in the program's own character code, which the font source
// (data/colossus/colossus_font.txt) defines by naming the character of every glyph.
//
// Usage: make_message MESSAGE FONT OUTPUT.cpp
//
// The message is UTF-8 text. Lines that start with "# " and empty lines are left out; the other
// lines follow one another with one space between them, their own leading and trailing spaces
// dropped. "{...}" writes its capitals and digits in the title face (the 18-column glyphs);
// "|N|" states that the next glyph is message position N (counted from 1), which the tool checks,
// so that the text keeps to the places the scroll engine ties to positions. The message must be
// exactly 1083 glyphs and use every code from 1 to 179.
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tools/colossus/font_source.h"

namespace {

constexpr size_t kMessageLength = 1083;

bool Fail(const std::string& message) {
    std::cerr << "make_message: " << message << "\n";
    return false;
}

size_t Utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool Encode(const std::string& text, const std::map<std::string, int>& codes,
            std::vector<uint8_t>& message) {
    bool title = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{' || c == '}') {
            if ((c == '{') == title) return Fail("unbalanced braces near: " + text.substr(i, 30));
            title = c == '{';
            ++i;
            continue;
        }
        if (c == '|') {
            const size_t end = text.find('|', i + 1);
            if (end == std::string::npos) return Fail("a position mark without its end");
            const size_t stated = std::stoul(text.substr(i + 1, end - i - 1));
            if (stated != message.size() + 1) {
                return Fail("|" + std::to_string(stated) + "| falls on position " +
                            std::to_string(message.size() + 1));
            }
            i = end + 1;
            continue;
        }
        const size_t length = Utf8Length(static_cast<unsigned char>(c));
        std::string character = text.substr(i, length);
        if (character == " ") character = "space";
        const std::string name = title && character != "space" ? "{" + character + "}" : character;
        const auto found = codes.find(name);
        if (found == codes.end()) return Fail("no glyph for " + name);
        message.push_back(static_cast<uint8_t>(found->second));
        i += length;
    }
    if (title) return Fail("a title face without its closing brace");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_message MESSAGE FONT OUTPUT.cpp\n";
        return 2;
    }
    std::vector<colossus_tools::Glyph> glyphs;
    if (!colossus_tools::ReadFont(argv[2], glyphs)) return 1;
    std::map<std::string, int> codes;
    for (const auto& glyph : glyphs) codes[glyph.name] = glyph.code;

    std::ifstream in(argv[1]);
    if (!in) {
        Fail(std::string("cannot read ") + argv[1]);
        return 1;
    }
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0 || line == "#") continue;
        line = Trim(line);
        if (line.empty()) continue;
        if (!text.empty()) text += ' ';
        text += line;
    }
    std::vector<uint8_t> message;
    if (!Encode(text, codes, message)) return 1;
    if (message.size() != kMessageLength) {
        Fail("the message has " + std::to_string(message.size()) + " glyphs, not 1083");
        return 1;
    }
    std::vector<bool> used(colossus_tools::kGlyphs + 1, false);
    for (const uint8_t code : message) used[code] = true;
    std::string unused;
    for (const auto& glyph : glyphs) {
        if (!used[static_cast<size_t>(glyph.code)]) unused += " " + glyph.name;
    }
    if (!unused.empty()) {
        Fail("glyphs the message does not use:" + unused);
        return 1;
    }

    std::ofstream out(argv[3]);
    out << "// Made by tools/colossus/make_message from data/colossus/scroll_message.txt.\n"
           "#include \"programs/colossus/colossus.h\"\n\n"
           "namespace programs::colossus {\n\n"
           "const std::array<uint8_t, kMessageLength> ScrollMessage = {{\n";
    for (size_t i = 0; i < message.size(); ++i) {
        if (i % 16 == 0) out << "    ";
        out << static_cast<int>(message[i]) << (i + 1 == message.size() ? "" : ",");
        out << ((i % 16 == 15 || i + 1 == message.size()) ? "\n" : " ");
    }
    out << "}};\n\n}  // namespace programs::colossus\n";
    if (!out) {
        Fail(std::string("cannot write ") + argv[3]);
        return 1;
    }
    return 0;
}
