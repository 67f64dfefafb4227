// A strict reader of JSON (RFC 8259) for the tests of the inspector's files: objects, arrays,
// strings with their escapes, numbers, true, false and null, and nothing else (no trailing
// commas, no comments, nothing after the value but spaces). A file it refuses is not plain
// JSON.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace json_test {

// One parsed JSON value of any kind. kind says which of the other fields counts; the reader leaves
// the rest at their defaults, which lets the comparison below go field by field. Members are kept
// sorted by key, so their order in the text is lost and plays no part in equality.
struct Value {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // The member of an object; throws when there is none.
    const Value& operator[](const std::string& key) const {
        const auto it = members.find(key);
        // Throws instead of adding an empty member, so a misspelt key in a test cannot pass for a
        // null value.
        if (kind != Kind::kObject || it == members.end())
            throw std::runtime_error("no member '" + key + "'");
        return it->second;
    }
    const Value& operator[](size_t i) const {
        if (kind != Kind::kArray || i >= items.size()) throw std::runtime_error("no item");
        return items[i];
    }
    bool Has(const std::string& key) const { return members.count(key) != 0; }
    long long Int() const {
        if (kind != Kind::kNumber) throw std::runtime_error("not a number");
        // A fraction is cut off towards zero. Whole numbers come through a double, which is exact
        // up to 2 to the 53rd, far above the nanosecond counts of a short run.
        return static_cast<long long>(number);
    }
    bool IsNull() const { return kind == Kind::kNull; }
    friend bool operator==(const Value&, const Value&) = default;
};

// A recursive descent over the text with one position, m_at, that only moves forward. Document
// starts it, Parse picks the kind by the first character and calls itself for nested values, and
// any error leaves by an exception from Fail.
class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    Value Document() {
        Value value = Parse();
        Spaces();
        // Parse stops right after its value, so this check is what refuses {"a":1}x, at byte 7.
        if (m_at != m_text.size()) Fail("text after the value");
        return value;
    }

private:
    // Marked as not returning, so callers need no return or break after it. Bytes count from 0.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(what + " at byte " + std::to_string(m_at));
    }
    void Spaces() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool Take(char c) {
        // Spaces are skipped even when the character turns out to be another one; the position
        // then rests on that character.
        Spaces();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("'") + c + "' expected");
    }
    bool Word(const char* word) {
        const std::string w(word);
        // Near the end of the text compare sees fewer characters and finds them unequal, so a
        // cut-off word is not taken. m_at must not lie past the end, which Parse has checked.
        if (m_text.compare(m_at, w.size(), w) != 0) return false;
        m_at += w.size();
        return true;
    }
    Value Parse() {
        Spaces();
        if (m_at >= m_text.size()) Fail("a value expected");
        Value v;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            v.kind = Value::Kind::kObject;
            // The empty object is settled here because the loop demands a key each time round.
            // That is also how a comma before the closing brace is refused.
            if (Take('}')) return v;
            do {
                Spaces();
                if (m_at >= m_text.size() || m_text[m_at] != '"') Fail("a key expected");
                const std::string key = String();
                Expect(':');
                // emplace leaves the first value in place and reports a repeated key, which is an
                // error here.
                if (!v.members.emplace(key, Parse()).second) Fail("a key twice: " + key);
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++m_at;
            v.kind = Value::Kind::kArray;
            if (Take(']')) return v;
            do {
                // After a comma a value must follow: in [1,] Parse meets the bracket, and Number
                // refuses it.
                v.items.push_back(Parse());
            } while (Take(','));
            Expect(']');
        } else if (c == '"') {
            v.kind = Value::Kind::kString;
            v.text = String();
        } else if (Word("true")) {
            v.kind = Value::Kind::kBool;
            v.boolean = true;
        } else if (Word("false")) {
            v.kind = Value::Kind::kBool;
        } else if (Word("null")) {
            v.kind = Value::Kind::kNull;
        } else {
            v.kind = Value::Kind::kNumber;
            // Whatever begins no other kind is tried as a number, so nan or a single quote fails
            // there for want of digits.
            v.number = Number();
        }
        return v;
    }
    // Called with the position on the opening quote, and leaves it after the closing one. Keys and
    // string values both come through here.
    std::string String() {
        ++m_at;  // the opening quote
        std::string out;
        for (;;) {
            if (m_at >= m_text.size()) Fail("an open string");
            const char c = m_text[m_at++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes of UTF-8 from 80h up would be negative,
            // and so look like control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) Fail("an open escape");
            const char e = m_text[m_at++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (m_at + 4 > m_text.size()) Fail("a short \\u escape");
                    // Four hexadecimal digits give the code: 0041 is 65, the letter A. Codes from
                    // 80h up would need more than one byte in UTF-8, and are refused below.
                    const long code = std::strtol(m_text.substr(m_at, 4).c_str(), nullptr, 16);
                    m_at += 4;
                    if (code >= 0x80) Fail("a \\u escape past ASCII (not used here)");
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    Fail("an unknown escape");
            }
        }
    }
    // Walks the grammar by hand and only then converts the stretch it passed, because strtod alone
    // would also take nan, 0x10 or a number ending in its point.
    double Number() {
        const size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        const auto digits = [this] {
            const size_t from = m_at;
            while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at])))
                ++m_at;
            return m_at - from;
        };
        const size_t whole = digits();
        if (whole == 0) Fail("a number expected");
        // m_at - whole is the first digit, past any minus sign. In -01 it is index 1, a zero with
        // another digit after it; a lone 0 passes.
        if (whole > 1 && m_text[m_at - whole] == '0') Fail("a leading zero");
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (digits() == 0) Fail("digits after the point expected");
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
            if (digits() == 0) Fail("an exponent expected");
        }
        return std::strtod(m_text.substr(start, m_at - start).c_str(), nullptr);
    }

    // A reference, not a copy: the text must outlive the reader. In Read both last for the call,
    // and the Value returned owns its strings.
    const std::string& m_text;
    size_t m_at = 0;
};

inline Value Read(const std::string& text) { return Reader(text).Document(); }

}  // namespace json_test
