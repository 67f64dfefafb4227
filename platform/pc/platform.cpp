// The platform interface, run against the emulated PC that is current.
#include "platform/platform.h"

#include <cstdio>

#include "platform/pc/firmware/bios.h"
#include "platform/pc/firmware/dos.h"
#include "platform/pc/firmware/vga_bios.h"
#include "platform/pc/machine.h"

namespace platform {

namespace {

pc::Machine& M() { return pc::Machine::Current(); }

// Every BIOS and DOS service is charged here, once, at its call (docs/machine.md).
pc::Machine& Service() {
    pc::Machine& m = M();
    m.Advance(pc::Costs::kServiceCallNs);
    return m;
}

uint32_t At(uint16_t segment, uint16_t offset) {
    return ((uint32_t{segment} << 4) + offset) & 0xfffffu;
}

}  // namespace

uint8_t In8(uint16_t port) { return M().In8(port); }
uint16_t In16(uint16_t port) { return M().In16(port); }
// Opaline spends about 30 % of its instructions here, a DAC write each time: the function
// starts on a cache line, so that its speed does not change with where the link happens to put
// it (2 to 5 % of Opaline's run between placements; docs/performance.md, "Copies as blocks").
[[gnu::aligned(64)]] void Out8(uint16_t port, uint8_t value) { M().Out8(port, value); }
void Out16(uint16_t port, uint16_t value) { M().Out16(port, value); }

uint8_t PeekB(uint16_t segment, uint16_t offset) { return M().Read8(At(segment, offset)); }

uint16_t PeekW(uint16_t segment, uint16_t offset) {
    if (offset == 0xffff) {  // the high byte wraps to offset 0 of the segment
        const uint8_t low = M().Read8(At(segment, offset));
        const uint8_t high = M().Read8(At(segment, 0));
        return static_cast<uint16_t>(low | high << 8);
    }
    return M().Read16(At(segment, offset));
}

void PokeB(uint16_t segment, uint16_t offset, uint8_t value) {
    M().Write8(At(segment, offset), value);
}

void PokeW(uint16_t segment, uint16_t offset, uint16_t value) {
    if (offset == 0xffff) {
        M().Write8(At(segment, offset), static_cast<uint8_t>(value));
        M().Write8(At(segment, 0), static_cast<uint8_t>(value >> 8));
        return;
    }
    M().Write16(At(segment, offset), value);
}

// FillB, FillW, CopyB, CopyW, ReadFar and WriteFar: string_ops.cpp.

namespace {

pc::WaitCondition Condition(uint16_t mask, WaitUntil until, uint16_t value) {
    return pc::WaitCondition{mask, value, until == WaitUntil::kEqual};
}

}  // namespace

uint8_t WaitIn8(uint16_t port, uint8_t mask, WaitUntil until, uint8_t value) {
    return M().WaitIn8(port, Condition(mask, until, value));
}

uint16_t WaitPeekW(uint16_t segment, uint16_t offset, uint16_t mask, WaitUntil until,
                   uint16_t value) {
    // The high byte of a word at offset FFFFh is at offset 0 of the segment, as PeekW reads it.
    const uint32_t low = At(segment, offset);
    const uint32_t high = At(segment, static_cast<uint16_t>(offset + 1));
    return M().WaitWord(low, high, Condition(mask, until, value));
}

void BiosWaitKeyStatus(uint16_t* key) {
    pc::Machine& m = M();
    uint16_t value = 0;
    m.NoteKeyWait();
    m.RepeatCall(pc::Costs::kServiceCallNs, [&] { return Service().Bios().KeyStatus(value); });
    if (key) *key = value;
}

uint8_t DosWaitInputStatus() {
    pc::Machine& m = M();
    uint8_t status = 0;
    m.NoteKeyWait();
    m.RepeatCall(pc::Costs::kServiceCallNs, [&] {
        bool took_break = false;
        status = Service().Dos().InputStatus(&took_break);
        return status == 0xff || took_break;
    });
    return status;
}

void DisableInterrupts() { M().SetInterruptFlag(false); }
void EnableInterrupts() { M().SetInterruptFlag(true); }
bool InterruptsEnabled() { return M().InterruptFlag(); }

FarPtr RegisterInterruptHandler(InterruptHandler handler) {
    return M().RegisterProgramHandler(handler);
}

void CallInterruptHandler(FarPtr handler) { M().CallFar(handler); }

void BiosSetVideoMode(uint8_t mode) {
    pc::Machine& m = M();
    m.Advance(pc::Costs::kModeSetNs);
    m.VgaBios().SetMode(mode);
}

uint8_t BiosGetVideoMode() { return Service().VgaBios().CurrentMode(); }

DisplayCombination BiosReadDisplayCombination() { return Service().VgaBios().DisplayCombination(); }

bool BiosKeyStatus(uint16_t* key) {
    uint16_t value = 0;
    const bool waiting = Service().Bios().KeyStatus(value);
    if (key) *key = value;
    return waiting;
}

uint8_t DosInputStatus() { return Service().Dos().InputStatus(); }
uint8_t DosDirectInput() { return Service().Dos().DirectInput(); }
FarPtr DosGetVector(uint8_t vector) { return Service().Dos().GetVector(vector); }
void DosSetVector(uint8_t vector, FarPtr handler) { Service().Dos().SetVector(vector, handler); }

void WriteText(std::string_view cp437) {
    pc::Machine& m = Service();
    m.Dos().Console().Write(cp437);
}

void WriteLine(std::string_view cp437) {
    std::string line(cp437);
    line += "\r\n";
    WriteText(line);
}

void ClearTextScreen() {
    pc::Machine& m = Service();
    m.Dos().Console().Clear();
}

FileHandle FileOpen(std::string_view name) {
    pc::Machine& m = Service();
    return m.Dos().FileTable().Open(name);
}

uint32_t FileSize(FileHandle file) {
    pc::Machine& m = Service();
    return m.Dos().FileTable().Size(file);
}

uint32_t FileReadHost(FileHandle file, void* dst, uint32_t count, bool exact) {
    pc::Machine& m = Service();
    return m.Dos().FileTable().Read(file, static_cast<uint8_t*>(dst), count, exact);
}

uint32_t FileRead(FileHandle file, FarPtr dst, uint32_t count, bool exact) {
    pc::Machine& m = Service();
    std::string buffer(count, '\0');
    const uint32_t got =
        m.Dos().FileTable().Read(file, reinterpret_cast<uint8_t*>(buffer.data()), count, exact);
    // DOS moves the bytes into memory; a block that ran past the segment wraps as DOS would not,
    // but no caller reads more than its block.
    for (uint32_t i = 0; i < got; ++i) {
        m.Memory().Write8(At(dst.segment, static_cast<uint16_t>(dst.offset + i)),
                          static_cast<uint8_t>(buffer[i]));
    }
    return got;
}

void FileClose(FileHandle file) {
    pc::Machine& m = Service();
    m.Dos().FileTable().Close(file);
}

int TakeIoError() { return M().Dos().FileTable().TakeError(); }
bool IoErrorPending() { return M().Dos().FileTable().ErrorPending(); }
void CheckIoError() { M().Dos().CheckIo(); }

FarPtr HeapAllocate(uint32_t bytes) { return M().Dos().Allocate(bytes); }
void HeapRelease(FarPtr block, uint32_t bytes) { M().Dos().Release(block, bytes); }
uint32_t HeapLargestFree() { return M().Dos().ProgramHeap().LargestFree(); }
uint32_t HeapFreeTotal() { return M().Dos().ProgramHeap().FreeTotal(); }

int ArgCount() { return static_cast<int>(M().Dos().Args().size()); }

std::string Arg(int index) {
    const auto& args = M().Dos().Args();
    if (index < 1 || static_cast<size_t>(index) > args.size()) return {};
    return args[static_cast<size_t>(index) - 1];
}

void Randomize() {
    pc::Machine& m = Service();
    m.Dos().Randomize();
}

uint16_t Random(uint16_t range) { return M().Dos().Random(range); }

void DelayMs(uint16_t ms) {
    pc::Machine& m = M();
    m.RunUntil(m.Now() + pc::TimeNs{ms} * pc::kNsPerMs);
}

std::string IntToText(int32_t value, int width) {
    std::string digits = std::to_string(value);
    if (width > 0 && digits.size() < static_cast<size_t>(width)) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
    }
    return digits;
}

void Exit(int code) { throw pc::ProgramExit{code}; }

}  // namespace platform
