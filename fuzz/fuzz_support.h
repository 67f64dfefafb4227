// What the fuzz targets share: a check that aborts with a message (libFuzzer keeps the input),
// and a machine whose DOS current directory is a folder of its own, where a target puts each
// input as the file a loader opens.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace fuzz {

// A property that every input must keep; its failure is a finding.
inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A host that neither looks nor listens (the machine draws no frames and mixes no sound); it
// keeps the console text.
class NoHost : public pc::HostHooks {
public:
    bool WantsFramePicture(uint64_t, pc::TimeNs) override { return false; }
    bool WantsAudio() override { return false; }
    void OnText(std::string_view utf8) override { text.append(utf8); }
    std::string text;
};

// One machine for every input of a run (a loader leaves the heap as it found it, which the
// targets check), its current directory a fresh folder that goes away at exit.
class LoaderBench {
public:
    LoaderBench() {
        namespace fs = std::filesystem;
        m_dir = fs::temp_directory_path() / ("kit_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_machine = NewMachine();
    }
    ~LoaderBench() {
        m_machine.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    LoaderBench(const LoaderBench&) = delete;
    LoaderBench& operator=(const LoaderBench&) = delete;

    pc::Machine& Machine() { return *m_machine; }
    // Another machine on the same directory and host, for a target whose code under test takes
    // what it never gives back (a program's start-up); it is the current machine while it lives.
    std::unique_ptr<pc::Machine> NewMachine(uint32_t heap_bytes = 0) {
        pc::MachineConfig config;
        config.heap_bytes = heap_bytes;
        config.sound_blaster = false;
        config.clock_seconds = 0;
        config.current_dir = m_dir.string();
        config.data_dir = m_dir.string();
        return std::make_unique<pc::Machine>(config, &m_host);
    }
    // The console text since the last call.
    std::string TakeText() { return std::exchange(m_host.text, std::string()); }
    // Writes a file of the current directory (a DOS name in upper case).
    void PutFile(const std::string& name, const uint8_t* data, size_t size) {
        std::ofstream file(m_dir / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Require(file.good(), "the input is written to the machine's directory");
    }
    void RemoveFile(const std::string& name) {
        std::error_code ec;
        std::filesystem::remove(m_dir / name, ec);
    }
    // The bytes of a heap block, read from memory directly (a read through the platform
    // interface costs machine time and is watched for polling, which is what a loader's test
    // does not need thousands of times a second).
    static std::vector<uint8_t> Block(platform::FarPtr block, size_t size) {
        std::vector<uint8_t> bytes(size);
        pc::Memory& memory = pc::Machine::Current().Memory();
        for (size_t i = 0; i < size; ++i) {
            const auto offset = static_cast<uint16_t>(block.offset + i);
            bytes[i] = memory.Read8((uint32_t{block.segment} << 4) + offset);
        }
        return bytes;
    }

private:
    std::filesystem::path m_dir;
    NoHost m_host;
    std::unique_ptr<pc::Machine> m_machine;
};

}  // namespace fuzz
