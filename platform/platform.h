// The platform interface: every access to the PC hardware and every BIOS, DOS and runtime
// service that the kit and the programs use, one operation each. The kit and the programs
// include this header and nothing of what stands behind it.
//
// Behind it runs an emulated PC (platform/pc). Every operation costs machine time as the
// hardware access would, and between two operations the machine delivers the interrupts that
// are due, so interrupt handlers run "between instructions" as on the real machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A far address as the vector table holds it: offset word first, then segment word.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// Physical address of a far address: segment x 16 + offset, within the 1 MiB address space.
constexpr uint32_t Linear(FarPtr p) { return ((uint32_t{p.segment} << 4) + p.offset) & 0xfffffu; }
constexpr FarPtr MakeFar(uint16_t segment, uint16_t offset) { return FarPtr{offset, segment}; }

// ---- Port I/O --------------------------------------------------------------------------------
uint8_t In8(uint16_t port);
// A 16-bit input reads the low byte from port and the high byte from port + 1.
uint16_t In16(uint16_t port);
void Out8(uint16_t port, uint8_t value);
// A 16-bit output writes the low byte to port and the high byte to port + 1.
void Out16(uint16_t port, uint16_t value);

// ---- Far memory ------------------------------------------------------------------------------
// Offsets wrap inside the segment as the processor's 16-bit offset arithmetic does.
uint8_t PeekB(uint16_t segment, uint16_t offset);
uint16_t PeekW(uint16_t segment, uint16_t offset);
void PokeB(uint16_t segment, uint16_t offset, uint8_t value);
void PokeW(uint16_t segment, uint16_t offset, uint16_t value);
// count bytes (FillB) or words (FillW) from segment:offset upwards (a string store).
void FillB(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);
void FillW(uint16_t segment, uint16_t offset, uint16_t value, uint32_t count);
// Byte copy from src to dst, ascending (a string move).
void CopyB(FarPtr dst, FarPtr src, uint32_t count);
// Word copy, two bytes per access, ascending.
void CopyW(FarPtr dst, FarPtr src, uint32_t words);
// Copies between far memory and the program's own variables.
void ReadFar(FarPtr src, void* dst, uint32_t count);
void WriteFar(FarPtr dst, const void* src, uint32_t count);

// ---- Waits -----------------------------------------------------------------------------------
// A wait is a loop of reads declared as one operation. It makes the reads of the loop it stands
// for, at the same times and each at the cost of the plain read, takes the interrupts between
// them as the loop takes them, ends at the moment the loop ends and returns the last answer
// read. The machine answers a declared wait in a few steps; a loop written out read by read is
// made read by read (docs/machine.md, "Waiting").
enum class WaitUntil : uint8_t {
    kEqual,   // until (answer & mask) == value
    kDiffer,  // until (answer & mask) != value
};
// do answer = In8(port); while the answer does not meet the condition. The wait for the start
// of a vertical retrace: WaitIn8(0x3da, 0x08, WaitUntil::kDiffer, 0).
uint8_t WaitIn8(uint16_t port, uint8_t mask, WaitUntil until, uint8_t value);
// The same with PeekW(segment, offset). A read of conventional memory takes no time, so its loop
// reads at every moment: the wait ends at the first moment that the word meets the condition,
// which is when the interrupt handler (or the device event) that changed it is done. A word in
// video memory is read at the cost of a video access, as PeekW reads it.
uint16_t WaitPeekW(uint16_t segment, uint16_t offset, uint16_t mask, WaitUntil until,
                   uint16_t value);
// BiosKeyStatus again and again until a key waits; key, when not null, receives its AX.
void BiosWaitKeyStatus(uint16_t* key = nullptr);
// DosInputStatus again and again until a character waits (AL = FFh) or a call took a break (it
// echoed ^C and called interrupt 23h, and the handler returned); returns the last AL. It stands
// for `while (DosInputStatus() != 0xff && !noted) {}` where `noted` is set by the program's own
// interrupt 23h handler, which runs only inside such a call.
uint8_t DosWaitInputStatus();

// ---- Interrupts ------------------------------------------------------------------------------
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI
bool InterruptsEnabled();

using InterruptHandler = void (*)();
// Gives a C++ interrupt handler a far code address in the program's code segment. The address
// can stand in the vector table, be saved and restored. Registering the same function again
// returns the same address. The handler runs with interrupts disabled and returns as with an
// interrupt return.
FarPtr RegisterInterruptHandler(InterruptHandler handler);
// Calls the code at a far address "as an interrupt is called": push the flags, far call.
void CallInterruptHandler(FarPtr handler);

// ---- BIOS video service (interrupt 10h) --------------------------------------------------------
void BiosSetVideoMode(uint8_t mode);  // AH = 00h, AL = mode
uint8_t BiosGetVideoMode();           // AH = 0Fh: AL
struct DisplayCombination {
    uint8_t al = 0;  // 1Ah when the service exists
    uint8_t bl = 0;  // active display code
    uint8_t bh = 0;  // alternate display code
};
DisplayCombination BiosReadDisplayCombination();  // AX = 1A00h

// ---- BIOS keyboard service (interrupt 16h) -----------------------------------------------------
// AH = 01h: true (zero flag clear) when a key waits; the key stays in the buffer. When key is not
// null it receives AX: scan code x 256 + character (E0h characters are given as 00h).
bool BiosKeyStatus(uint16_t* key = nullptr);

// ---- DOS services (interrupt 21h) --------------------------------------------------------------
// AH = 0Bh: AL = FFh when a character waits. Checks for a break first: a Ctrl-C waiting or a
// Ctrl-Break that DOS's interrupt 1Bh handler noted echoes "^C" and calls interrupt 23h, whose
// default ends the program with exit code 255; a program's own 23h handler may return.
uint8_t DosInputStatus();
// AX = 0700h: waits for a key, no echo, no break check (Ctrl-C gives 3); a key without a
// character gives 0, then its scan code at the next call (the down arrow: 0, then 80).
uint8_t DosDirectInput();
FarPtr DosGetVector(uint8_t vector);                // AH = 35h: ES:BX
void DosSetVector(uint8_t vector, FarPtr handler);  // AH = 25h: DS:DX

// ---- Text screen ------------------------------------------------------------------------------
// Writes code page 437 text at the cursor of the text screen (control characters CR, LF, BS and
// BEL act as on the DOS console). The text also reaches the host's standard output in UTF-8.
void WriteText(std::string_view cp437);
void WriteLine(std::string_view cp437);  // the text, then CR LF
void ClearTextScreen();

// ---- Files ------------------------------------------------------------------------------------
// Files are opened by their DOS name, case-insensitively, in the current directory and then in
// the directory where the data files were installed. Only regular files open. An operation that
// fails sets the pending I/O error, which stays until the caller takes it with TakeIoError; the
// other file operations do nothing while an error is pending, as the runtime's I/O checking does.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;
FileHandle FileOpen(std::string_view name);
uint32_t FileSize(FileHandle file);
// Reads up to count bytes at the file position; returns the number of bytes read. Reading fewer
// bytes than asked sets the pending error when exact is true (a block read of whole records).
uint32_t FileRead(FileHandle file, FarPtr dst, uint32_t count, bool exact = true);
uint32_t FileReadHost(FileHandle file, void* dst, uint32_t count, bool exact = true);
void FileClose(FileHandle file);
// Returns the pending I/O error (0 when none) and clears it.
int TakeIoError();
bool IoErrorPending();
// I/O checking on, as the runtime does after an operation compiled with it: when an I/O error is
// pending, the program ends with the runtime error report and the error code as its exit code
// (100 for a short read). Colossus and SKIMMER read their files this way.
void CheckIoError();

// I/O error codes, as the DOS runtime reports them.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorReadPastEnd = 100;
constexpr int kErrorFileNotOpen = 103;

// ---- Heap -------------------------------------------------------------------------------------
// Heap blocks live in conventional memory, so they have physical addresses. Sizes are rounded up
// to units of 8 bytes; a block is handed out from the free list (first fit) or at the end of the
// used heap; releasing the block at that end gives its room back. A failed allocation ends the
// program with the out-of-memory report and exit code 203.
constexpr uint32_t kMaxHeapBlock = 65001;
FarPtr HeapAllocate(uint32_t bytes);
void HeapRelease(FarPtr block, uint32_t bytes);
uint32_t HeapLargestFree();  // the largest block that HeapAllocate can give now
uint32_t HeapFreeTotal();

// ---- Runtime facilities -----------------------------------------------------------------------
int ArgCount();                   // the program's own arguments
std::string Arg(int index);       // 1-based, as the command line gave them; "" outside the range
void Randomize();                 // seeds the generator from the machine clock
uint16_t Random(uint16_t range);  // uniform in 0 .. range - 1 (0 when range is 0)
void DelayMs(uint16_t ms);        // busy wait of ms milliseconds; interrupts keep running
// Decimal text of value, right-aligned in width characters (no padding when it is longer).
std::string IntToText(int32_t value, int width = 0);
// Ends the program with an exit code; does not return.
[[noreturn]] void Exit(int code);

}  // namespace platform
