// DOS and the programs' runtime: console input and status with break checking, the vector
// services, the console output, files, the heap, the command line, the clock-seeded random
// generator and program end.
//
// Break handling: the BIOS calls interrupt 1Bh on Ctrl-Break; DOS's handler there notes the
// break. The console status service (AH = 0Bh) checks for a noted break or a Ctrl-C waiting in
// the buffer, echoes "^C" and calls interrupt 23h. The runtime's handler on 23h ends the program
// with exit code 255, as the programs' runtime does; a program that wants to survive a break
// puts its own handler there (or on 1Bh). The direct input service (AX = 0700h) does not check
// and gives Ctrl-C as the character 3. The 0000h that the BIOS leaves in the buffer for
// Ctrl-Break never reaches the program as a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/firmware/files.h"
#include "platform/pc/firmware/heap.h"
#include "platform/pc/firmware/text_console.h"
#include "platform/platform.h"

namespace pc {

class Bios;
class HostHooks;
class Processor;

constexpr uint16_t kDosSegment = 0x0070;
constexpr uint16_t kDosBreakOffset = 0x0100;    // DOS's interrupt 1Bh handler
constexpr uint16_t kDosCtrlCOffset = 0x0110;    // the runtime's interrupt 23h handler
constexpr uint16_t kEmsDriverSegment = 0x0c80;  // the EMS driver's device header when loaded
constexpr int kOutOfMemoryExitCode = 203;
constexpr int kInvalidPointerExitCode = 204;
// The largest block the runtime's allocator takes: a segment less its last paragraph.
constexpr uint32_t kMaxBlockBytes = 0xfff0;
constexpr int kBreakExitCode = 255;

class Dos {
public:
    // Runs on cpu; takes the keys from the BIOS and writes its console to the host.
    Dos(Processor& cpu, Bios& bios, HostHooks& host);
    void Reset();

    // AH = 0Bh: FFh when a character waits. took_break, when given, tells whether the call took
    // a break (echoed ^C and called interrupt 23h, whose handler returned).
    uint8_t InputStatus(bool* took_break = nullptr);
    uint8_t DirectInput();
    platform::FarPtr GetVector(uint8_t vector);
    void SetVector(uint8_t vector, platform::FarPtr handler);

    TextConsole& Console() { return m_console; }
    Files& FileTable() { return m_files; }
    Heap& ProgramHeap() { return m_heap; }
    // Allocation through the runtime: ends the program with 203 when the heap is exhausted.
    platform::FarPtr Allocate(uint32_t bytes);
    void Release(platform::FarPtr block, uint32_t bytes);
    // I/O checking on: a pending I/O error ends the program with its runtime error.
    void CheckIo();
    // Ends the program with the runtime's report "Runtime error N: ..." and exit code N.
    [[noreturn]] void RuntimeError(int code);

    const std::vector<std::string>& Args() const { return m_args; }
    void Randomize();
    uint16_t Random(uint16_t range);
    uint32_t RandSeed() const { return m_seed; }

    bool BreakNoted() const { return m_break; }

private:
    bool CheckBreak();
    void DropBreakMarkers();

    Processor& m_cpu;
    Bios& m_bios;
    TextConsole m_console;
    Files m_files;
    Heap m_heap;
    std::vector<std::string> m_args;
    bool m_break = false;
    int m_pending_scan = -1;  // second byte of an extended key for AH = 07h
    uint32_t m_seed = 0;
};

}  // namespace pc
