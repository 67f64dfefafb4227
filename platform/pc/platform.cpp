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
void Out8(uint16_t port, uint8_t value) { M().Out8(port, value); }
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

void FillB(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
    pc::Machine& m = M();
    for (uint32_t i = 0; i < count; ++i) {
        m.Write8(At(segment, static_cast<uint16_t>(offset + i)), value);
    }
}

void FillW(uint16_t segment, uint16_t offset, uint16_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        PokeW(segment, static_cast<uint16_t>(offset + 2 * i), value);
}

namespace {

// A run of count bytes from p that stays inside its segment and inside plain conventional
// memory (below the video window).
bool PlainRun(FarPtr p, uint32_t count) {
    return uint32_t{p.offset} + count <= 0x10000 && Linear(p) + count <= 0xa0000;
}

}  // namespace

// A string move. Where both sides are plain memory and no one traces memory, the bytes move
// directly, ascending as the processor moves them; plain memory costs no machine time, so only
// the last byte goes through the machine (a write, which the machine takes note of as any
// write). Colossus shifts its strip this way 70 times a second.
void CopyB(FarPtr dst, FarPtr src, uint32_t count) {
    pc::Machine& m = M();
    if (count > 0 && !m.TracingMemory() && PlainRun(src, count) && PlainRun(dst, count)) {
        uint8_t* ram = m.Memory().Raw();
        const uint32_t from = Linear(src), to = Linear(dst);
        for (uint32_t i = 0; i + 1 < count; ++i) ram[to + i] = ram[from + i];
        m.Write8(to + count - 1, ram[from + count - 1]);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = m.Read8(At(src.segment, static_cast<uint16_t>(src.offset + i)));
        m.Write8(At(dst.segment, static_cast<uint16_t>(dst.offset + i)), b);
    }
}

// A word string move. A plain-memory source is read directly (reads of plain memory cost
// nothing); the writes go through the machine as ever.
void CopyW(FarPtr dst, FarPtr src, uint32_t words) {
    pc::Machine& m = M();
    if (words > 0 && !m.TracingMemory() && PlainRun(src, 2 * words) &&
        uint32_t{dst.offset} + 2 * words <= 0x10000) {
        const uint8_t* ram = m.Memory().Raw();
        const uint32_t from = Linear(src), to = Linear(dst);
        for (uint32_t i = 0; i < words;) {
            // Runs of words into video memory go at once where nothing happens on the way.
            const uint32_t run = m.WriteVideoWords(to + 2 * i, ram + from + 2 * i, words - i);
            if (run > 0) {
                i += run;
                continue;
            }
            const auto w = static_cast<uint16_t>(ram[from + 2 * i] | ram[from + 2 * i + 1] << 8);
            m.Write16(to + 2 * i, w);
            ++i;
        }
        return;
    }
    for (uint32_t i = 0; i < words; ++i) {
        const uint16_t w = PeekW(src.segment, static_cast<uint16_t>(src.offset + 2 * i));
        PokeW(dst.segment, static_cast<uint16_t>(dst.offset + 2 * i), w);
    }
}

void ReadFar(FarPtr src, void* dst, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    pc::Machine& m = M();
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = m.Read8(At(src.segment, static_cast<uint16_t>(src.offset + i)));
    }
}

void WriteFar(FarPtr dst, const void* src, uint32_t count) {
    const auto* in = static_cast<const uint8_t*>(src);
    pc::Machine& m = M();
    for (uint32_t i = 0; i < count; ++i) {
        m.Write8(At(dst.segment, static_cast<uint16_t>(dst.offset + i)), in[i]);
    }
}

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
