// The include rules of the tree (include_rules.txt, which the folders' READMEs point to): every
// include of a source of platform/, kit/, programs/ and host/ is one that its folder may make,
// and every known exception still has its include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rule {
    int line = 0;
    std::string text;  // the rule's line as written
    std::regex files;
    std::regex header;
    std::string verdict;  // may, never or known
};

// A glob as a regex: * within a folder's name, ** across folders.
std::regex GlobRegex(const std::string& glob) {
    std::string pattern;
    for (size_t i = 0; i < glob.size(); ++i) {
        const char c = glob[i];
        if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
            pattern += ".*";
            ++i;
        } else if (c == '*') {
            pattern += "[^/]*";
        } else if (std::string(".+?^$()[]{}|\\").find(c) != std::string::npos) {
            pattern += std::string("\\") + c;
        } else {
            pattern += c;
        }
    }
    return std::regex(pattern);
}

// The rules of the text, in order; a line that is not a rule is a failure that names it.
std::vector<Rule> ParseRules(const std::string& text) {
    std::vector<Rule> rules;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string rule = line.substr(0, line.find('#'));
        std::istringstream words(rule);
        std::string files, verdict, header, more;
        if (!(words >> files)) continue;
        if (!(words >> verdict >> header) || (words >> more) ||
            (verdict != "may" && verdict != "never" && verdict != "known")) {
            ADD_FAILURE() << "include_rules.txt:" << number << ": not a rule: " << line;
            continue;
        }
        rules.push_back({number, files + " " + verdict + " " + header, GlobRegex(files),
                         GlobRegex(header), verdict});
    }
    return rules;
}

// The first rule that matches the file and the header, or none.
const Rule* Decide(const std::vector<Rule>& rules, const std::string& file,
                   const std::string& header) {
    for (const Rule& rule : rules) {
        if (std::regex_match(file, rule.files) && std::regex_match(header, rule.header))
            return &rule;
    }
    return nullptr;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(IncludeRules, TheFirstRuleThatMatchesDecides) {
    const std::vector<Rule> rules = ParseRules(
        "a/b.h known c/d.h  # an exception\n"
        "a/** may c/e.h\n"
        "a/** never c/**\n"
        "x/* never <SDL*\n");
    const struct {
        const char* file;
        const char* header;
        const char* verdict;  // "" when no rule matches
    } cases[] = {
        {"a/b.h", "c/d.h", "known"},  {"a/z/b.h", "c/d.h", "never"},
        {"a/z/b.h", "c/e.h", "may"},  {"a/b.h", "c/f/g.h", "never"},
        {"b/b.h", "c/d.h", ""},       {"x/y.cpp", "<SDL.h>", "never"},
        {"x/y/z.cpp", "<SDL.h>", ""}, {"x/y.cpp", "SDL.h", ""},
        {"a/b.h", "c/d_h", "never"},  // a dot is a dot
    };
    for (const auto& c : cases) {
        const Rule* rule = Decide(rules, c.file, c.header);
        EXPECT_EQ(rule ? rule->verdict : "", c.verdict) << c.file << " " << c.header;
    }
}

TEST(IncludeRules, EverySourceKeepsTheRulesOfItsFolder) {
    const fs::path root = KIT_SOURCE_DIR;
    const std::vector<Rule> rules = ParseRules(ReadFile(root / "include_rules.txt"));
    ASSERT_FALSE(rules.empty());
    std::vector<int> uses(rules.size(), 0);
    const std::regex include(R"(^\s*#\s*include\s*(["<][^">]+[">]))");
    int sources = 0;
    for (const char* folder : {"platform", "kit", "programs", "host"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            ++sources;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::istringstream lines(ReadFile(entry.path()));
            int number = 0;
            for (std::string line; std::getline(lines, line);) {
                ++number;
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                std::string header = m[1].str();
                if (header[0] == '"') header = header.substr(1, header.size() - 2);
                const Rule* rule = Decide(rules, file, header);
                if (!rule) continue;
                ++uses[static_cast<size_t>(rule - rules.data())];
                EXPECT_NE(rule->verdict, "never")
                    << file << ":" << number << ": includes " << header
                    << ", which include_rules.txt:" << rule->line << " forbids (" << rule->text
                    << ")";
            }
        }
    }
    EXPECT_GT(sources, 100);
    for (size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].verdict == "known") {
            EXPECT_GT(uses[i], 0) << "include_rules.txt:" << rules[i].line << ": the known "
                                  << "exception " << rules[i].text
                                  << " matches no include any more: remove it";
        }
    }
}

}  // namespace
