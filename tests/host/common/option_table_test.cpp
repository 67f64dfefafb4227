// The one table of the host's options: the parser takes each row as its kind says, and the
// option tables of the README and docs/running.md are the table's own Markdown.
#include "host/common/option_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/headless/parse_options.h"

namespace {

using host::HostOption;
using host_test::Parse;

// A value each value option takes.
std::string GoodValue(const std::string& name) {
    // A new option of kind kValue needs a row here, or the table test stops at its ASSERT_NE. Each
    // value must also parse alone and next to --headless, as the test uses it both ways.
    static const std::pair<const char*, const char*> kValues[] = {{"--frames", "5"},
                                                                  {"--seconds", "1"},
                                                                  {"--keys", "1:Esc"},
                                                                  {"--record-keys", "a.keys"},
                                                                  {"--screenshot", "1:a.png"},
                                                                  {"--inspect", "1:a.json"},
                                                                  {"--wav", "a.wav"},
                                                                  {"--video", "a.mp4"},
                                                                  {"--video-size", "640x480"},
                                                                  {"--sound", "none"},
                                                                  {"--display", "ega"},
                                                                  {"--heap", "100"},
                                                                  {"--clock", "0"},
                                                                  {"--scale", "2"},
                                                                  {"--speed", "2"}};
    for (const auto& [option, value] : kValues) {
        if (name == option) return value;
    }
    // No row matched; the caller takes the empty string to mean that this list lacks the option.
    return "";
}

TEST(HostOptionTable, EveryRowIsParsedAsItsKindSays) {
    for (const HostOption& option : host::HostOptionTable()) {
        const std::string name = option.name;
        // Comparing addresses asks for this very row, so a second row with the same name would
        // fail too: the lookup can return only one of them.
        EXPECT_EQ(host::FindHostOption(name), &option) << name;
        // An option without an alias holds an empty string, not a null pointer, since the first
        // character is read here.
        if (*option.alias) {
            EXPECT_EQ(host::FindHostOption(option.alias), &option) << name;
        }
        switch (option.kind) {
            case HostOption::Kind::kEnd:
                // After the end marker even a host option's name goes to the program as it is:
                // --frames lands in args and is not faulted for its missing value.
                EXPECT_EQ(Parse({name, "--frames"}).options.machine.args,
                          std::vector<std::string>{"--frames"});
                break;
            case HostOption::Kind::kFlag:
                // A flag may be repeated, and its row must leave the value text empty.
                EXPECT_TRUE(Parse({name, name}).ok) << name;
                EXPECT_EQ(*option.value, '\0') << name;
                break;
            case HostOption::Kind::kValue: {
                const std::string value = GoodValue(name);
                ASSERT_NE(value, "") << name << " has no value in this test";
                EXPECT_TRUE(Parse({name, value}).ok) << name;
                EXPECT_EQ(Parse({name}).error, name + " needs a value");
                // Only a kOnce row refuses a second use, so the expected result of the doubled
                // command line is the opposite of this flag.
                const bool once = option.times == HostOption::Times::kOnce;
                // Two screenshots (or inspections) of one file would be refused as such: the
                // second takes another.
                const std::string again = name == "--screenshot" ? "2:b.png"
                                          : name == "--inspect"  ? "2:b.json"
                                                                 : value;
                const auto twice = Parse({name, value, name, again});
                EXPECT_EQ(twice.ok, !once) << name << ": " << twice.error;
                break;
            }
        }
        // The checks above passed the same arguments without --headless, so a refusal here comes
        // from the combination: window options must fail with it and the others must still parse.
        const bool window = option.uses == HostOption::Uses::kWindow;
        if (option.kind != HostOption::Kind::kEnd) {
            std::vector<std::string> args = {"--headless", name};
            if (option.kind == HostOption::Kind::kValue) args.push_back(GoodValue(name));
            EXPECT_EQ(Parse(args).ok, !window) << name;
        }
    }
}

// Binary mode keeps line ends as stored, so a document with CR LF line ends would not match the
// marker lines. A file that can't be opened gives an empty text, which the test reports as a
// missing begin line.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The docs' option tables stand between these two lines, made by HostOptionsMarkdown.
constexpr const char* kBegin =
    "<!-- The host options: made from host/common/option_table.cpp (HostOptionsMarkdown), "
    "checked by tests/host/common/option_table_test.cpp -->\n";
constexpr const char* kEnd = "<!-- end of the host options -->\n";

TEST(HostOptionTable, TheDocsListTheTableAsItIs) {
    const std::string table = host::HostOptionsMarkdown();
    for (const char* doc : {"README.md", "docs/running.md"}) {
        const std::string text = ReadFile(std::string(KIT_SOURCE_DIR) + "/" + doc);
        const size_t begin = text.find(kBegin);
        ASSERT_NE(begin, std::string::npos) << doc << " has no line " << kBegin;
        // The begin marker includes its newline, so the compared text starts with the table's
        // first line.
        const size_t start = begin + std::string(kBegin).size();
        // Searching from the table's start passes over an end marker that stands earlier in the
        // document.
        const size_t end = text.find(kEnd, start);
        ASSERT_NE(end, std::string::npos) << doc << " has no line " << kEnd;
        // The match is exact, down to spaces and the last newline; on a mismatch the message
        // prints the text to put between the markers.
        EXPECT_EQ(text.substr(start, end - start), table)
            << doc << "'s option table is not the table's; between its lines it should be:\n"
            << table;
    }
}

}  // namespace
