/*
 * Turns the command line into HostOptions, reads and writes the key scripts' notation, and builds
 * the `--help` text. ParseOptions walks argv through the rows of HostOptionTable: each row's apply
 * stores its own result, the rest goes to the program, and the checks that need the whole line
 * (window options in a headless run, outputs that name one file) come last. A scripted key goes
 * from ParseKeyScript or ReadKeyScriptFile to ParseKeyItem, which uses ParseWhen for the moment
 * and LookUpKey for the key. ExactSeconds and KeyInputItem go the other way, so what they write
 * must stay readable by those two. Parsers report failure by returning false, and the script
 * parsers may already have appended actions by then.
 */
#include "host/common/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/common/file_names.h"
#include "host/common/message_line.h"
#include "host/common/option_table.h"
#include "host/common/run_setup.h"
#include "host/common/sound_file.h"
#include "host/common/video_sink.h"
#include "platform/pc/firmware/files.h"

namespace host {

// A plain decimal number of seconds: digits with at most one point ("2.5", "10", ".5").
bool ParseNumber(const std::string& text, double& value) {
    // Counting by hand keeps out what strtod would also take: signs, exponents, "inf", hex and
    // leading blanks. "1e3" stops at the 'e', and "." fails for having no digit.
    int digits = 0;
    int points = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    if (digits == 0 || points > 1 || text.size() > 15) return false;
    // The value is written before the range check, so a caller must not use it after false:
    // "1000000000" stores 1e9 and is refused.
    value = std::strtod(text.c_str(), nullptr);
    return value < 1e9;
}

// Seconds to the nanosecond: digits with at most one point, fewer than 10^9 whole seconds;
// decimals past the ninth round to the nearest nanosecond.
bool ParseSecondsNs(const std::string& text, int64_t& time_ns) {
    // Without a point, find gives npos and substr takes the whole text. With two points the second
    // lands in fraction, where the digit check refuses it.
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    // all_of is true of an empty part, so "" and "." have to be refused here; "5." and ".5" pass
    // with one part empty.
    if (whole.empty() && fraction.empty()) return false;
    if (!digits(whole) || !digits(fraction) || text.size() > 64) return false;
    // Leading zeros do not count toward the nine digits, so "0000000000012" is 12 seconds. For a
    // whole part of zeros alone find_first_not_of gives npos, which min turns into the size, and
    // the next steps see no digits left.
    const size_t lead = std::min(whole.find_first_not_of('0'), whole.size());
    if (whole.size() - lead > 9) return false;
    // At most nine digits reach stoll, so it cannot throw, and 999999999 s is just under 10^18 ns,
    // which fits int64_t with room for the fraction.
    int64_t ns = whole.size() > lead ? std::stoll(whole.substr(lead)) * 1'000'000'000 : 0;
    // The first decimal is worth 10^8 ns and each next one a tenth of that: "2.5" gives 2000000000
    // + 5 * 100000000 = 2500000000. Whole numbers throughout keep the nanosecond exact, as a
    // double would not for long times.
    int64_t scale = 100'000'000;
    for (size_t i = 0; i < fraction.size() && i < 9; ++i, scale /= 10) {
        ns += (fraction[i] - '0') * scale;
    }
    // The tenth decimal alone decides the rounding, and the carry runs through the integer by
    // itself: "0.9999999995" becomes 999999999 + 1, exactly one second.
    if (fraction.size() > 9 && fraction[9] >= '5') ++ns;
    time_ns = ns;
    return true;
}

// The empty text needs its own test, since all_of accepts it and stoull would throw. Twelve digits
// stay far below the limit of uint64_t, so stoull cannot overflow either. The value is left alone
// on failure.
bool ParseCount(const std::string& text, uint64_t& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    if (text.size() > 12) return false;
    value = std::stoull(text);
    return true;
}

namespace {

// The named keys of a --keys script, in lower case: the names are taken in any case, and the
// common other spellings (Escape, Return, Delete, Control, the browsers' ArrowUp...) with them.
const std::map<std::string, pc::KeyCode>& NamedKeys() {
    // Looked up with a name already put in lower case by LookUpKey, so a new name must be entered
    // in lower case to be found. The flag beside the make code says that the key has the E0h
    // prefix.
    static const std::map<std::string, pc::KeyCode> keys = {
        {"esc", {0x01, false}},       {"escape", {0x01, false}},   {"enter", {0x1c, false}},
        {"return", {0x1c, false}},    {"space", {0x39, false}},    {"up", {0x48, true}},
        {"arrowup", {0x48, true}},    {"down", {0x50, true}},      {"arrowdown", {0x50, true}},
        {"left", {0x4b, true}},       {"arrowleft", {0x4b, true}}, {"right", {0x4d, true}},
        {"arrowright", {0x4d, true}}, {"del", {0x53, true}},       {"delete", {0x53, true}},
        {"ctrl", {0x1d, false}},      {"control", {0x1d, false}},  {"alt", {0x38, false}},
        {"shift", {0x2a, false}},     {"tab", {0x0f, false}},      {"backspace", {0x0e, false}},
        {"f1", {0x3b, false}},        {"f2", {0x3c, false}},       {"f3", {0x3d, false}},
        {"f4", {0x3e, false}},        {"f5", {0x3f, false}},       {"f6", {0x40, false}},
        {"f7", {0x41, false}},        {"f8", {0x42, false}},       {"f9", {0x43, false}},
        {"f10", {0x44, false}},       {"f11", {0x57, false}},      {"f12", {0x58, false}},
        {"home", {0x47, true}},       {"end", {0x4f, true}},       {"pgup", {0x49, true}},
        {"pageup", {0x49, true}},     {"pgdn", {0x51, true}},      {"pagedown", {0x51, true}},
        {"ins", {0x52, true}},        {"insert", {0x52, true}},
    };
    return keys;
}

// What an unknown key's message lists.
constexpr const char* kKeyNames =
    "Esc (Escape), Enter (Return), Space, Up, Down, Left, Right, Del (Delete), Ctrl (Control), "
    "Alt, Shift, Tab, Backspace, Home, End, PgUp (PageUp), PgDn (PageDown), Ins (Insert), PrtSc "
    "(PrintScreen), SysRq, Pause, CtrlBreak (Ctrl+Break), Break, F1..F12 (names in any case), "
    "a..z, A..Z (with Shift), 0..9, #XX (a set-1 make code in hex), #E0XX (a grey key)";

// The keys by name as a recording writes them, one name each (the first of NamedKeys' names).
constexpr struct {
    // Make code and prefix flag are matched together: {1Dh, false} is Ctrl, while 1Dh with the
    // prefix has no row and is written "#e01d". Each name here must also be known to LookUpKey, or
    // a recording could not be replayed.
    pc::KeyCode key;
    const char* name;
} kWrittenNames[] = {
    {{0x01, false}, "Esc"},       {{0x1c, false}, "Enter"}, {{0x39, false}, "Space"},
    {{0x48, true}, "Up"},         {{0x50, true}, "Down"},   {{0x4b, true}, "Left"},
    {{0x4d, true}, "Right"},      {{0x53, true}, "Del"},    {{0x1d, false}, "Ctrl"},
    {{0x38, false}, "Alt"},       {{0x2a, false}, "Shift"}, {{0x0f, false}, "Tab"},
    {{0x0e, false}, "Backspace"}, {{0x47, true}, "Home"},   {{0x4f, true}, "End"},
    {{0x49, true}, "PgUp"},       {{0x51, true}, "PgDn"},   {{0x52, true}, "Ins"},
    {{0x3b, false}, "F1"},        {{0x3c, false}, "F2"},    {{0x3d, false}, "F3"},
    {{0x3e, false}, "F4"},        {{0x3f, false}, "F5"},    {{0x40, false}, "F6"},
    {{0x41, false}, "F7"},        {{0x42, false}, "F8"},    {{0x43, false}, "F9"},
    {{0x44, false}, "F10"},       {{0x57, false}, "F11"},   {{0x58, false}, "F12"},
};

// Takes either case and gives -1 for any other sign, which the caller must test before it combines
// two digits.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// "#1a" or "#e01d": a make code (below 80h), with the grey keys' E0h prefix.
bool ParseKeyCode(const std::string& text, pc::KeyCode& key) {
    // One or two bytes after the '#', which the caller has already checked. The loop starts past
    // it and takes two digits at a time: "#e01d" gives the bytes E0h and 1Dh.
    if (text.size() != 3 && text.size() != 5) return false;
    std::vector<int> bytes;
    for (size_t at = 1; at + 1 < text.size(); at += 2) {
        const int high = HexDigitValue(text[at]);
        const int low = HexDigitValue(text[at + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(high * 16 + low);
    }
    if (bytes.size() == 2 && bytes[0] != 0xe0) return false;
    const int make = bytes.back();
    // In set 1 a code with the top bit set is a release, so it cannot name a key; whether the key
    // goes down or up is said by the item's sign. This also refuses "#e0", a prefix without its
    // code.
    if (make == 0 || make >= 0x80) return false;
    key = pc::KeyCode{static_cast<uint8_t>(make), bytes.size() == 2};
    return true;
}

// The cast matters for bytes above 7Fh: where char is signed they are negative, and tolower is
// undefined for those.
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The two arrays go together by index. Make codes run on without a gap along a keyboard row, so a
// letter's code is its row's start plus its place: 's' is 1Eh + 1 = 1Fh, and 'm' is 2Ch + 6 = 32h.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t kLetterRowStart[] = {0x10, 0x1e, 0x2c};

}  // namespace

// Fills in the key's part of the action and leaves when and kind as they are, which lets
// ParseKeyItem set those first. Names of several letters are taken in any case, but for a single
// letter the case counts: 'S' is 's' with Shift held. On false the name and the cleared flags have
// already been stored.
bool LookUpKey(const std::string& name, KeyAction& action) {
    action.name = name;
    action.special = false;
    action.with_shift = false;
    action.with_ctrl = false;
    // A '#' alone is not a code; it goes on to the single characters below and is refused there.
    if (name.size() > 1 && name[0] == '#') return ParseKeyCode(name, action.key);
    if (name.size() > 1) {
        const std::string lower = Lower(name);
        static const std::map<std::string, pc::SpecialKey> kSpecial = {
            {"prtsc", pc::SpecialKey::kPrintScreen},
            {"printscreen", pc::SpecialKey::kPrintScreen},
            {"sysrq", pc::SpecialKey::kSysRq},
            {"pause", pc::SpecialKey::kPause},
            {"ctrlbreak", pc::SpecialKey::kCtrlBreak},
            {"ctrl+break", pc::SpecialKey::kCtrlBreak},
            {"break", pc::SpecialKey::kCtrlBreak},
        };
        if (const auto special = kSpecial.find(lower); special != kSpecial.end()) {
            action.special = true;
            action.special_key = special->second;
            // CtrlBreak holds Ctrl around the key, as a typist does; Break is the key's bytes
            // alone (a recording writes the Ctrl that was held as a key of its own).
            action.with_ctrl = lower != "break" && special->second == pc::SpecialKey::kCtrlBreak;
            return true;
        }
        const auto& keys = NamedKeys();
        const auto it = keys.find(lower);
        if (it == keys.end()) return false;
        action.key = it->second;
        return true;
    }
    if (name.size() != 1) return false;
    const char c = name[0];
    // The digit row starts with 1 at 02h and ends with 9 at 0Ah; 0 comes after 9, at 0Bh, and so
    // needs a case of its own.
    if (c >= '1' && c <= '9') {
        action.key = pc::KeyCode{static_cast<uint8_t>(0x02 + (c - '1')), false};
        return true;
    }
    if (c == '0') {
        action.key = pc::KeyCode{0x0b, false};
        return true;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int row = 0; row < 3; ++row) {
        const std::string letters = kLetterRows[row];
        const size_t at = letters.find(lower);
        if (at != std::string::npos && std::isalpha(static_cast<unsigned char>(c))) {
            action.key = pc::KeyCode{static_cast<uint8_t>(kLetterRowStart[row] + at), false};
            action.with_shift = std::isupper(static_cast<unsigned char>(c)) != 0;
            return true;
        }
    }
    return false;
}

// An 'f' first means a frame, in lower case only; anything else must be seconds. "f150" is frame
// 150, while "f" and "f0" are refused. The field that does not apply is set to 0, and when is
// changed only on success.
bool ParseWhen(const std::string& text, When& when) {
    if (!text.empty() && text[0] == 'f') {
        uint64_t frame = 0;
        // Frames count from 1: the first frame ends at the first vertical retrace.
        if (!ParseCount(text.substr(1), frame) || frame == 0) return false;
        when = When{true, frame, 0};
        return true;
    }
    int64_t time_ns = 0;
    if (!ParseSecondsNs(text, time_ns)) return false;
    when = When{false, 0, time_ns};
    return true;
}

// Works on whole nanoseconds so that no digit is lost. Expects a time of 0 or more, since the
// padding counts on a remainder made of digits alone.
std::string ExactSeconds(int64_t time_ns) {
    std::string text = std::to_string(time_ns / 1'000'000'000);
    std::string fraction = std::to_string(time_ns % 1'000'000'000);
    // The remainder loses its leading zeros as a number, so they are put back to make nine places:
    // 16683013 becomes "016683013", and the result is "0.016683013". The zeros at the end then go,
    // and for 12 whole seconds the point goes with them.
    fraction.insert(0, 9 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

// Gives the KEY part of a script item, without its time. It tries the written names, then letters
// and digits, then the make code in hex, so an ordinary key always gets some name.
std::string KeyInputItem(const pc::KeyInput& input) {
    using Kind = pc::KeyInput::Kind;
    const bool press = input.kind == Kind::kPress || input.kind == Kind::kPressSpecial;
    std::string name;
    if (input.kind == Kind::kPressSpecial || input.kind == Kind::kReleaseSpecial) {
        switch (input.special) {
            case pc::SpecialKey::kPrintScreen:
                name = "PrtSc";
                break;
            case pc::SpecialKey::kSysRq:
                name = "SysRq";
                break;
            case pc::SpecialKey::kPause:
                name = "Pause";
                break;
            case pc::SpecialKey::kCtrlBreak:
                // "Break" and not "CtrlBreak", which LookUpKey would read with Ctrl held around
                // the key and so replay one key too many.
                name = "Break";
                break;
        }
    } else {
        for (const auto& written : kWrittenNames) {
            if (written.key == input.key) name = written.name;
        }
        const uint8_t make = input.key.make;
        // Letters and digits have no prefix. Without this test a key E0h 10h would be written "q"
        // and replayed as a different key.
        if (name.empty() && !input.key.extended) {
            // Letters in lower case (an upper-case letter is Shift and the letter) and digits.
            for (int row = 0; row < 3; ++row) {
                const std::string letters = kLetterRows[row];
                if (make >= kLetterRowStart[row] && make < kLetterRowStart[row] + letters.size())
                    name = letters.substr(make - kLetterRowStart[row], 1);
            }
            if (make >= 0x02 && make <= 0x0a)
                name = std::string(1, static_cast<char>('1' + make - 2));
            if (make == 0x0b) name = "0";
        }
        // The form ParseKeyCode reads back: {5Bh, true} gives "#e05b" and {29h, false} gives
        // "#29".
        if (name.empty()) {
            static constexpr char kHex[] = "0123456789abcdef";
            name = input.key.extended ? "#e0" : "#";
            name += kHex[(make >> 4) & 15];
            name += kHex[make & 15];
        }
    }
    // The sign is always written, because an item without one is a tap, a press and a release,
    // where the input was just one of them.
    return (press ? "+" : "-") + name;
}

// Tries the exact spellings first ("1/8" to "8"), the only way the fractions are taken, since
// ParseNumber refuses a '/'. Then it tries a decimal number. speed_log2 is set only on success:
// "1/4" gives -2 and "8" gives 3.
bool ParseSpeed(const std::string& text, int& speed_log2) {
    for (int log2 = -3; log2 <= 3; ++log2) {
        const std::string power = std::to_string(1 << (log2 < 0 ? -log2 : log2));
        if (text == (log2 < 0 ? "1/" + power : power)) {
            speed_log2 = log2;
            return true;
        }
    }
    double value = 0;
    if (!ParseNumber(text, value)) return false;
    for (int log2 = -3; log2 <= 3; ++log2) {
        // Comparing doubles with == is sound here: powers of two from 1/8 to 8 are exact in
        // binary, and so is what "0.125" or "2.0" reads as. Any number between them, such as "3",
        // matches none.
        if (value == std::ldexp(1.0, log2)) {
            speed_log2 = log2;
            return true;
        }
    }
    return false;
}

// Splits at the first 'x', so a second one ends up in the height and ParseCount refuses it.
bool ParseVideoSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    uint64_t w = 0;
    uint64_t h = 0;
    if (!ParseCount(text.substr(0, x), w) || !ParseCount(text.substr(x + 1), h)) return false;
    // The limits are tested on the 64-bit counts, before the narrowing to int below, so a count of
    // twelve digits cannot wrap into the range. An odd side is refused as well: "641x480" fails.
    if (w < kMinVideoSide || h < kMinVideoSide || w > kMaxVideoWidth || h > kMaxVideoHeight ||
        w % 2 != 0 || h % 2 != 0) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

namespace {

// One WHEN:KEY item.
bool ParseKeyItem(const std::string& item, KeyAction& action, std::string& error) {
    // The first colon parts the item. Messages from here carry no "--keys:" or place; the callers
    // put those in front.
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
        error = "'" + item + "' is not WHEN:KEY";
        return false;
    }
    if (!ParseWhen(item.substr(0, colon), action.when)) {
        error = "'" + item.substr(0, colon) + "' is not a time (2.5) or a frame from f1 (f150)";
        return false;
    }
    std::string name = item.substr(colon + 1);
    // Without a sign the kind stays at its default, a tap. "+Up" becomes a press of "Up", and the
    // sign is cut off before the look-up. A lone "+" is kept as a name and refused as an unknown
    // key.
    if (name.size() > 1 && (name[0] == '+' || name[0] == '-')) {
        action.kind = name[0] == '+' ? KeyAction::Kind::kPress : KeyAction::Kind::kRelease;
        name = name.substr(1);
    }
    if (!LookUpKey(name, action)) {
        error = "unknown key '" + name + "'; the keys are " + kKeyNames;
        return false;
    }
    return true;
}

// The script as given on the command line, stricter than a file: blanks are not trimmed and an
// empty item is an error, so "1:a," fails after its comma. Actions are appended to what the vector
// holds, and those before a bad item stay in it.
bool ParseKeyScriptItems(const std::string& script, std::vector<KeyAction>& actions,
                         std::string& error) {
    size_t start = 0;
    for (;;) {
        const size_t comma = script.find(',', start);
        const std::string item =
            script.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        KeyAction action;
        if (!ParseKeyItem(item, action, error)) {
            error = "--keys: " + error;
            return false;
        }
        actions.push_back(action);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

std::string Trimmed(const std::string& text) {
    // The carriage return counts as a blank, so that a file with DOS line ends, which getline
    // splits at the line feed, leaves none on its last key name.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The largest key script file taken: far more than any run's keys.
constexpr std::uintmax_t kMaxKeyFileBytes = std::uintmax_t{16} << 20;

}  // namespace

bool ReadKeyScriptFile(const std::string& file, std::vector<KeyAction>& actions,
                       std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The kind of file is checked before it is opened: opening a pipe could wait without end, and
    // a device may have no end to read to. A link is followed, so what counts is the file it leads
    // to.
    const fs::file_status status = fs::status(file, ec);
    std::string reason;
    if (ec) {
        reason = ec.message();
    } else if (fs::is_directory(status)) {
        reason = "a directory, not a file";
    } else if (!fs::is_regular_file(status)) {
        reason = "not a regular file";
    } else if (fs::file_size(file, ec) > kMaxKeyFileBytes) {
        reason = "larger than 16 MiB";
    }
    std::ifstream in;
    if (reason.empty()) {
        in.open(file, std::ios::binary);
        // errno has to be read right after the open that failed, before another call can change
        // it.
        if (!in) reason = std::strerror(errno);
    }
    if (!reason.empty()) {
        error = "--keys: cannot read @" + file + ": " + reason;
        return false;
    }
    std::ostringstream text;
    // An empty file puts nothing in the stream and is no error: the text is then empty and the
    // script has no actions.
    text << in.rdbuf();
    if (in.bad()) {
        error = "--keys: cannot read @" + file + ": a read error";
        return false;
    }
    return ParseKeyScriptText(text.str(), file, actions, error);
}

bool ParseKeyScript(const std::string& script, std::vector<KeyAction>& actions,
                    std::string& error) {
    if (ParseKeyScriptItems(script, actions, error)) return true;
    // The message quotes the script, which may itself hold a line break, while the caller is
    // promised a message of one line.
    error = OneLine(error);
    return false;
}

bool ParseKeyScriptText(const std::string& text, const std::string& file,
                        std::vector<KeyAction>& actions, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    // Comment lines and empty ones are counted too, so the number in a message is the one an
    // editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trimmed(line);
        // A '#' makes a comment only as the first sign of a line. In "1:#1a" it starts a make
        // code, and after an item it is taken as part of the key's name.
        if (line.empty() || line[0] == '#') continue;
        size_t start = 0;
        for (;;) {
            const size_t comma = line.find(',', start);
            const std::string item = Trimmed(
                line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!item.empty()) {
                KeyAction action;
                if (!ParseKeyItem(item, action, error)) {
                    error = OneLine("--keys: @" + file + ", line " + std::to_string(number) + ": " +
                                    error);
                    return false;
                }
                actions.push_back(action);
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return true;
}

namespace {

constexpr size_t kHelpWidth = 79;
// Columns count from 0, so 24 characters stand before the text and 55 of the 79 are left for it.
constexpr size_t kHelpColumn = 24;

// Words of text in lines of at most kHelpWidth columns, the first after `first` columns and
// the others indented by `indent`.
std::string Wrapped(const std::string& text, size_t first, size_t indent) {
    std::string out;
    size_t column = first;
    size_t at = 0;
    bool line_start = true;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // Two blanks in a row give an empty word, so runs of blanks shrink to one.
        if (word.empty()) continue;
        // The 1 is the blank before the word: from column 75 a word of three letters ends at 79
        // and stays, and one of four goes to the next line. The first word of a line is never
        // moved, so a word too long for a line is put out whole and no empty line arises.
        if (!line_start && column + 1 + word.size() > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
        if (!line_start) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_start = false;
    }
    return out + "\n";
}

// "  NAME                  TEXT", the text from column 24 (after two blanks when the name is
// longer) and wrapped under itself.
void AppendItem(std::string& help, const std::string& name, const std::string& text) {
    std::string line = "  " + name;
    // A name of 20 characters makes a line of 22 and is padded to 24. One of 21 makes 23, gets two
    // blanks and starts its text at column 25; its further lines still start at 24.
    line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
    help += line + Wrapped(text, line.size(), kHelpColumn);
}

}  // namespace

// Put together from the program's own description and the option table, so a new row in the table
// shows up here without a change. The usage line is not wrapped, unlike the texts below it.
std::string HelpText(const ProgramInfo& program) {
    const std::string name = program.name;
    std::string usage = name + " [host options] [--]";
    for (const HelpItem& argument : program.arguments) usage += std::string(" ") + argument.name;
    std::string text = name + " - " + program.summary + "\n";
    text += "usage: " + usage + "\n";
    text += "       " + name + " --help | -h | --version\n";
    text += Wrapped(program.about, 0, 0);
    text += "Keys of the program:\n";
    for (const HelpItem& key : program.keys) AppendItem(text, key.name, key.text);
    if (!program.arguments.empty()) {
        text += "Arguments:\n";
        for (const HelpItem& argument : program.arguments)
            AppendItem(text, argument.name, argument.text);
    }
    text += "Host options:\n";
    for (const HostOption& option : HostOptionTable()) {
        if (option.listed == HostOption::Listed::kTextFileProgram && !program.text_file_argument)
            continue;
        std::string label = option.name;
        // The alias goes first, as in "-h, --help". An empty alias or value adds nothing to the
        // label.
        if (*option.alias) label = std::string(option.alias) + ", " + label;
        if (*option.value) label += std::string(" ") + option.value;
        AppendItem(text, label, option.help);
    }
    text += "Keys of the window (none reaches the program; the Alt or Ctrl held does):\n";
    for (const HelpItem& key : WindowKeys()) {
        std::string what = key.text;
        for (size_t at; (at = what.find("<program>")) != std::string::npos;)
            what.replace(at, 9, name);
        AppendItem(text, key.name, what);
    }
    return text;
}

namespace {

bool ParseArguments(int argc, char** argv, HostOptions& options, std::string& error) {
    int i = 1;
    // Both are kept for the whole walk: given finds a repeated option, and window_option waits for
    // the end because the option that makes the run headless may come after it.
    std::set<std::string> given;  // the options of one value that were given
    std::string window_option;    // the first option of a window that was given
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const HostOption* option = FindHostOption(arg);
        if (option == nullptr) {
            // The first argument that is no host option and does not begin with "--" starts the
            // program's own, so an unknown "-x" goes to the program while an unknown "--x" is an
            // error.
            if (arg.rfind("--", 0) != 0) break;  // the program's own arguments start here
            error = "unknown host option '" + arg + "' (see --help)";
            return false;
        }
        if (option->kind == HostOption::Kind::kEnd) {
            // The "--" itself is dropped. One that comes after the program's arguments have begun
            // is not seen by this loop and is passed on.
            ++i;
            break;
        }
        if (option->uses == HostOption::Uses::kWindow && window_option.empty()) window_option = arg;
        std::string value;
        if (option->kind == HostOption::Kind::kValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            if (option->times == HostOption::Times::kOnce && !given.insert(arg).second) {
                error = arg + " is given twice (it takes one value)";
                return false;
            }
            // The next argument is the value whatever it looks like, even one that begins with
            // "--". The step of i keeps it from being read as an option in the next round.
            value = argv[++i];
        }
        if (!option->apply(value, options, error)) return false;
    }
    for (; i < argc; ++i) options.machine.args.emplace_back(argv[i]);
    if (options.headless && !window_option.empty()) {
        error = window_option + " is for a window; a headless run has none";
        return false;
    }
    // Has to come last: it compares the outputs with the program's arguments and looks in the data
    // directory, and both are complete only now.
    return CheckOutputNames(options, error);
}

}  // namespace

bool ParseOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    if (ParseArguments(argc, argv, options, error)) return true;
    error = OneLine(error);
    return false;
}

// Gathers the outputs, compares each with those before it, then with the key scripts and the
// program's arguments. It stops at the first clash, and nothing is opened for writing, so a
// refused run has not touched a file.
bool CheckOutputNames(const HostOptions& options, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const Screenshot& shot : options.screenshots) files.push_back(shot.file);
    for (const InspectionOutput& inspection : options.inspections) files.push_back(inspection.file);
    if (!options.wav_file.empty()) files.push_back(options.wav_file);
    if (!options.video_file.empty()) files.push_back(options.video_file);
    if (!options.record_keys_file.empty()) files.push_back(options.record_keys_file);
    // Two names of one file ("a.png", "./a.png", a link to it, or to where it will be) are the
    // same output; /dev/null takes any number of them.
    std::vector<fs::path> seen;
    for (const std::string& file : files) {
        // The names are compared by where they lead, not by their text; the name as given is kept
        // for the message.
        const fs::path target = FinalTarget(file);
        if (IsDevNull(target)) continue;
        for (const fs::path& other : seen) {
            if (SameFile(target, other)) {
                error = "two outputs name the file '" + file + "'";
                return false;
            }
        }
        seen.push_back(target);
    }
    // With no output left, or none but /dev/null, nothing can be overwritten, and the search
    // through the program's arguments is spared.
    if (seen.empty()) return true;
    // Nor may an output be a key script the run reads.
    for (const std::string& file : options.key_files) {
        for (const fs::path& output : seen) {
            if (SameFile(FinalTarget(file), output)) {
                error = "an output and the key script name the file '" + file + "'";
                return false;
            }
        }
    }
    // Nor may an output be a file that the program is given: the host does not know which of
    // its arguments a program reads, so every argument counts, as the program's DOS finds it
    // (whatever its case, in the current directory or the data directory) and as a name here.
    pc::Files dos;
    dos.Reset(".", options.machine.data_dir.empty() ? DataDirectory(ExecutableDirectory())
                                                    : options.machine.data_dir);
    for (const std::string& arg : options.machine.args) {
        // The plain name is compared even when the DOS search finds nothing, so an output is also
        // refused when it would create the file that an argument names.
        std::vector<fs::path> inputs = {FinalTarget(arg)};
        if (const std::string found = dos.Resolve(arg); !found.empty()) {
            inputs.push_back(FinalTarget(found));
        }
        for (const fs::path& input : inputs) {
            for (const fs::path& output : seen) {
                if (SameFile(input, output)) {
                    error = "an output and the program's input name the file '" + arg + "'";
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace host
