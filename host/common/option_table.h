// The host's options, each one row: its name, what it takes, what `--help` says of it, what the
// docs' table says of it, and what it sets. The parser (options.cpp), `--help` (and so the man
// pages, made from it) and the option table of docs/running.md and the README (checked against
// this one by tests/host/common/option_table_test.cpp) all read these rows; an option is added
// by adding its row. The window's keys are listed the same way: one row each drives `--help` and
// the table of docs/running.md.
#pragma once

#include <span>
#include <string>

#include "host/common/program_info.h"

namespace host {

struct HostOptions;

struct HostOption {
    enum class Kind {
        kFlag,   // no value
        kValue,  // one value, the next argument
        kEnd,    // "--": the host options end here
    };
    enum class Uses {
        kAny,     // every run takes it
        kWindow,  // an option of the window: refused in a headless run
    };
    enum class Times {
        kOnce,  // a value option given twice is refused: the second would silently win
        kMany,  // every use counts (--keys, --screenshot), or a flag given again changes nothing
    };
    enum class Listed {
        kAlways,
        kTextFileProgram,  // listed only for a program whose argument is a text file
    };
    const char* name;   // "--frames"
    const char* alias;  // another spelling ("-h"), or ""
    const char* value;  // the value's name in the lists ("N", "sb|none"), "" for a flag
    Kind kind;
    Uses uses;
    Times times;
    Listed listed;
    const char* help;  // what --help says (and the man pages, made from it)
    const char* doc;   // what the docs' table says (Markdown), "" when it says what --help says
    // Sets what the option gives: with the value for a kValue option, "" for a flag. False
    // with a message in error (one line, named by the option) when the value is refused.
    bool (*apply)(const std::string& value, HostOptions& options, std::string& error);
};

// Every host option, in the order --help and the docs list them.
std::span<const HostOption> HostOptionTable();
// The row named by arg (its name or its alias), or nullptr.
const HostOption* FindHostOption(const std::string& arg);
// A key of the window (its own, which never reaches the program): its name, what --help says
// of it ("<program>" stands for the program's name) and what the docs' table says of it.
struct WindowKey {
    const char* name;  // "Alt+F12", or keys that do one thing: "Ctrl+Q  Alt+F4"
    const char* help;  // what --help says, "" for a row of the docs' table alone
    const char* doc;   // what the docs' table says (Markdown), "" when it says what --help says
};

// The window's keys, in the order --help and the docs list them.
std::span<const WindowKey> WindowKeys();
// The docs' table of the window's keys, in Markdown: a heading row, then a row per key.
std::string WindowKeysMarkdown();
// The docs' table of the host options, in Markdown: a heading row, then a row per option.
std::string HostOptionsMarkdown();

}  // namespace host
