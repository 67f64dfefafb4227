// What the outputs share about their files: a name's ending, whatever its case, and the removal
// of a file that could not be written whole.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace host {

// Whether the name ends with suffix (written in lower case), in any case: "A.WAV" ends with
// ".wav".
inline bool NameEndsWith(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// Removes a file that could not be written whole, where it is a regular file (a device or a
// pipe is left alone).
inline void RemoveIfRegular(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace host
