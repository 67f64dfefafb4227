#include "platform/pc/firmware/dos.h"

#include <cstring>

#include "platform/pc/firmware/bios.h"
#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/processor.h"
#include "platform/pc/run_control.h"

namespace pc {

Dos::Dos(Processor& cpu, Bios& bios, HostHooks& host)
    : m_cpu(cpu), m_bios(bios), m_console(cpu.Memory(), host) {}

void Dos::Reset() {
    const MachineConfig& config = m_cpu.Config();
    m_console.Reset();
    m_files.Reset(config.current_dir, config.data_dir);
    for (const std::string& dir : config.more_data_dirs) m_files.AddDataDirectory(dir);
    // The host refuses a heap larger than the machine has (--heap); a setting made in code
    // that asks for more gets all there is.
    const uint32_t size =
        config.heap_bytes && config.heap_bytes < kMaxHeapBytes ? config.heap_bytes : kMaxHeapBytes;
    m_heap.Reset(kHeapBaseLinear, size);
    m_args = config.args;
    m_break = false;
    m_pending_scan = -1;
    m_seed = 0;

    const platform::FarPtr break_handler{kDosBreakOffset, kDosSegment};
    m_cpu.PlaceCode(break_handler, [this] { m_break = true; });
    m_cpu.WriteVector(0x1b, break_handler);
    const platform::FarPtr ctrl_c_handler{kDosCtrlCOffset, kDosSegment};
    m_cpu.PlaceCode(ctrl_c_handler, [] { throw ProgramExit{kBreakExitCode}; });
    m_cpu.WriteVector(0x23, ctrl_c_handler);

    if (config.ems) {
        // The EMS driver: a character device whose name field reads "EMMXXXX0", its interrupt
        // 67h entry inside the same segment.
        uint8_t* header = m_cpu.Memory().Raw() + (uint32_t{kEmsDriverSegment} << 4);
        std::memset(header, 0, 0x20);
        std::memcpy(header + 10, "EMMXXXX0", 8);
        const platform::FarPtr entry{0x0012, kEmsDriverSegment};
        m_cpu.PlaceCode(entry, [] {});
        m_cpu.WriteVector(0x67, entry);
    }
}

bool Dos::CheckBreak() {
    uint16_t key = 0;
    bool ctrl_c = false;
    if (m_bios.KeyStatus(key) && (key & 0xff) == 0x03) {
        m_bios.ReadKey();
        ctrl_c = true;
    }
    if (!m_break && !ctrl_c) return false;
    if (m_break) {
        // The BIOS left 0000h in the buffer for Ctrl-Break; DOS takes it with the break.
        if (m_bios.KeyStatus(key) && key == 0) m_bios.ReadKey();
        m_break = false;
    }
    m_console.Write("^C\r\n");
    m_cpu.SoftwareInterrupt(0x23);
    return true;
}

void Dos::DropBreakMarkers() {
    // The console driver throws away the 0000h that the BIOS leaves for Ctrl-Break; it shows
    // when a program's own interrupt 1Bh handler kept DOS from noting the break.
    uint16_t key = 0;
    while (m_bios.KeyStatus(key) && key == 0) m_bios.ReadKey();
}

uint8_t Dos::InputStatus(bool* took_break) {
    const bool taken = CheckBreak();
    if (took_break) *took_break = taken;
    if (m_pending_scan >= 0) return 0xff;
    DropBreakMarkers();
    return m_bios.KeyWaiting() ? 0xff : 0x00;
}

uint8_t Dos::DirectInput() {
    if (m_pending_scan >= 0) {
        const auto scan = static_cast<uint8_t>(m_pending_scan);
        m_pending_scan = -1;
        return scan;
    }
    uint16_t key = 0;
    while (key == 0) key = m_bios.ReadKey();
    const auto ch = static_cast<uint8_t>(key & 0xff);
    if (ch == 0) m_pending_scan = key >> 8;
    return ch;
}

platform::FarPtr Dos::GetVector(uint8_t vector) { return m_cpu.ReadVector(vector); }

void Dos::SetVector(uint8_t vector, platform::FarPtr handler) {
    // DOS writes the two words with interrupts disabled, so no interrupt sees half a vector.
    m_cpu.WriteVector(vector, handler);
}

platform::FarPtr Dos::Allocate(uint32_t bytes) {
    const uint32_t linear = bytes > kMaxBlockBytes ? 0 : m_heap.Allocate(bytes);
    if (linear == 0) RuntimeError(kOutOfMemoryExitCode);
    return Heap::ToFar(linear);
}

void Dos::Release(platform::FarPtr block, uint32_t bytes) {
    if (!m_heap.Release(platform::Linear(block), bytes)) RuntimeError(kInvalidPointerExitCode);
}

void Dos::CheckIo() {
    const int error = m_files.TakeError();
    if (error != 0) RuntimeError(error);
}

void Dos::RuntimeError(int code) {
    const char* what = "error";
    switch (code) {
        case platform::kErrorFileNotFound:
            what = "file not found";
            break;
        case platform::kErrorPathNotFound:
            what = "path not found";
            break;
        case platform::kErrorAccessDenied:
            what = "file access denied";
            break;
        case platform::kErrorInvalidHandle:
            what = "invalid file handle";
            break;
        case platform::kErrorReadPastEnd:
            what = "disk read error";
            break;
        case platform::kErrorFileNotOpen:
            what = "file not open";
            break;
        case kOutOfMemoryExitCode:
            what = "out of memory (heap overflow)";
            break;
        case kInvalidPointerExitCode:
            what = "invalid pointer operation";
            break;
        default:
            break;
    }
    m_console.Write("Runtime error " + std::to_string(code) + ": " + what + "\r\n");
    throw ProgramExit{code};
}

void Dos::Randomize() {
    // The seed is the DOS time of day (hundredths, seconds, minutes, hours), from the tick count.
    const uint64_t ticks = m_bios.TickCount();
    const uint64_t centiseconds = ticks * 65536 * 100 / 1193180;
    const auto hundredths = static_cast<uint32_t>(centiseconds % 100);
    const auto seconds = static_cast<uint32_t>(centiseconds / 100 % 60);
    const auto minutes = static_cast<uint32_t>(centiseconds / 6000 % 60);
    const auto hours = static_cast<uint32_t>(centiseconds / 360000 % 24);
    m_seed = hundredths | seconds << 8 | minutes << 16 | hours << 24;
}

uint16_t Dos::Random(uint16_t range) {
    m_seed = m_seed * 134775813u + 1u;
    if (range == 0) return 0;
    return static_cast<uint16_t>((uint64_t{m_seed >> 16} * range) >> 16);
}

}  // namespace pc
