// Key recordings: every key input that reaches the emulated keyboard, at its machine time,
// written as a key script that `--keys @FILE` replays. The items are written as the keys come
// (each line on disk at once), after a header of comment lines that says how to replay it: the
// program with the machine options of the run (its --clock above all) and the file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/common/options.h"
#include "host/common/sound_file.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/time.h"

namespace host {

// A key input and the machine time at which it reached the keyboard.
struct TimedKey {
    pc::TimeNs time_ns = 0;
    pc::KeyInput input;
};

// "12.5:+Esc": the script item that replays one key input at its time.
std::string KeyScriptItem(const TimedKey& key);

// The comment lines that open a recording of a run: the program, and the command that replays
// it (the run's machine options, with the clock it ran with, and its own arguments).
std::string KeyScriptHeader(const char* program, const HostOptions& options, double clock_seconds,
                            const std::string& file);
// The comment line that closes a recording: stopped at a moment of the run, or at its end.
std::string KeyScriptEnd(pc::TimeNs at_ns, bool run_ended);

class KeyScriptFile {
public:
    KeyScriptFile() = default;
    KeyScriptFile(const KeyScriptFile&) = delete;
    KeyScriptFile& operator=(const KeyScriptFile&) = delete;
    ~KeyScriptFile();

    // Creates (or truncates) the file; false with "cannot write FILE: reason".
    bool Open(const std::string& file, std::string& error);
    bool IsOpen() const { return m_sink != nullptr; }
    // Comment lines (each ending in a new line), or an item: each is on disk when it returns;
    // false when the write failed (Error() says why; the file is left as it is until Close or
    // Abandon).
    bool AddText(const std::string& text);
    bool Add(const TimedKey& key);
    // Closes the file; false with the reason when a write or the close failed (the file is then
    // removed).
    bool Close(std::string& error);
    // Closes and removes a file that could not be written whole.
    void Abandon();
    const std::string& File() const { return m_file; }
    size_t Keys() const { return m_keys; }
    std::string Error() const;

private:
    std::unique_ptr<ByteSink> m_sink;
    std::string m_file;
    size_t m_keys = 0;
};

}  // namespace host
