// The settings of one emulated machine, as the host's command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// What the BIOS's display combination service (interrupt 10h, AX = 1A00h) reports. The last two
// have no host option; they stand for BIOSes that tests need: one without the service (AL comes
// back unchanged) and one that reports no valid display code (BL = FFh).
enum class DisplayAdapter { kVga, kMcga, kEga, kNone, kNoDisplayService, kInvalidDisplayCode };

// The most heap the machine has: conventional memory from the heap's base at 20000h (after DOS
// and the program) to 9FC00h (below the BIOS's extended data area), 511 KB.
constexpr uint32_t kHeapBaseLinear = 0x20000;
constexpr uint32_t kConventionalEnd = 0x9fc00;
constexpr uint32_t kMaxHeapBytes = kConventionalEnd - kHeapBaseLinear;

struct MachineConfig {
    bool sound_blaster = true;  // --sound sb|none: the card and its FM chip present or not
    bool ems = false;           // --ems: an EMS driver is loaded
    DisplayAdapter display = DisplayAdapter::kVga;  // --display: what the BIOS reports
    uint32_t heap_bytes = 0;  // --heap KB (at most kMaxHeapBytes); 0: all there is
    // --clock: seconds after midnight at power-on; seeds clock-seeded randomness. Unset: the
    // host's time of day.
    std::optional<double> clock_seconds;
    std::vector<std::string> args;  // the program's own command line
    std::string program_name;       // e.g. "TAPESTRY"
    std::string data_dir;           // where data files are looked up after the current dir
    std::vector<std::string> more_data_dirs;  // and then here, in this order
    std::string current_dir = ".";            // the DOS current directory on the host
    // Reads of conventional memory at one moment, with no write of memory between them, after
    // which a loop of them is a machine fault: such reads take no time, so the loop could only
    // end by counting, and no program counts this far without doing anything else.
    uint64_t max_reads_at_one_moment = uint64_t{1} << 28;
};

}  // namespace pc
