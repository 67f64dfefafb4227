// The host's options parsed from a command line for the options tests: the words after the
// program's name, and what the parser made of them.
#pragma once

#include <string>
#include <vector>

#include "host/common/options.h"

namespace host_test {

struct Parsed {
    bool ok = false;
    host::HostOptions options;
    std::string error;
};

inline Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tapestry");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = host::ParseOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
    return p;
}

}  // namespace host_test
