// The platform's string operations over far memory, run against the current machine: fills
// (string stores), copies (string moves) and the copies between far memory and the program's
// own variables. Each one is its loop of accesses, ascending, the offsets wrapping inside their
// segments; where the order of those accesses cannot be seen, blocks of them go at once, with
// the same result, the same times and the same trace (docs/machine.md, "String operations").
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

pc::Machine& M() { return pc::Machine::Current(); }

constexpr uint32_t kSegmentBytes = 0x10000;

// Whether `bytes` bytes from linear lie in plain conventional memory, below the video window.
bool Plain(uint32_t linear, uint32_t bytes) { return linear + bytes <= pc::kVideoWindowFirst; }

// One access of kWidth bytes (1: a byte, 2: a little-endian word) through the machine, with its
// cost, its trace and whatever comes due on its way.
template <uint32_t kWidth>
uint16_t ReadAccess(pc::Machine& m, uint32_t linear) {
    if constexpr (kWidth == 1) {
        return m.Read8(linear);
    } else {
        return m.Read16(linear);
    }
}

template <uint32_t kWidth>
void WriteAccess(pc::Machine& m, uint32_t linear, uint16_t value) {
    if constexpr (kWidth == 1) {
        m.Write8(linear, static_cast<uint8_t>(value));
    } else {
        m.Write16(linear, value);
    }
}

template <uint32_t kWidth>
uint16_t Load(const uint8_t* bytes) {
    if constexpr (kWidth == 1) {
        return bytes[0];
    } else {
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
}

// The machine counts the reads of conventional memory made at one moment with no write of
// memory between them (a loop of them without end is a machine fault: docs/machine.md,
// "Waiting"). A block of accesses over plain memory keeps that count as its loop does: it ends
// with its last access through the machine, as a write of the bytes already there, which starts
// the count anew as each write of the loop does.
template <uint32_t kWidth>
void LastAccessThroughTheMachine(pc::Machine& m, uint32_t linear) {
    WriteAccess<kWidth>(m, linear, Load<kWidth>(m.Memory().Raw() + linear));
}

// `units` writes of kWidth bytes from `source` to linear, which need not be plain. Into video
// memory the writes go in runs while no event, interrupt or scan line comes due
// (Machine::WriteVideoRun): each costs its time and lands where the writes one by one would, and
// a run writes nothing but video memory, so its source is as the writes one by one would find
// it. The rest go one by one.
//
// read(at) gives the source unit at byte `at`, before each write that goes alone and before each
// run (its first unit). Where the source is the machine's plain memory (a move), that is the
// read through the machine; the run's other reads are left out, and the count of reads at one
// moment cannot tell: each of them follows a write of video memory, which takes time, so it is
// the first read of its moment; it would count one (a fault only where the run's first read,
// counting at least one, is a fault already), and that count is of a moment that has passed by
// the next access, as after the run.
template <uint32_t kWidth, typename Read>
void WriteFrom(pc::Machine& m, uint32_t to, const uint8_t* source, uint32_t units, Read&& read) {
    for (uint32_t i = 0; i < units;) {
        const uint32_t at = kWidth * i;
        const uint16_t value = read(at);
        const uint32_t run = m.WriteVideoRun(to + at, source + at, units - i, kWidth);
        if (run > 0) {
            i += run;
            continue;
        }
        WriteAccess<kWidth>(m, to + at, value);
        ++i;
    }
}

// A string move of `bytes` bytes over plain memory in accesses of kWidth bytes, ascending.
// Plain memory costs no time, so no event falls inside the move and nothing runs between its
// accesses: only the result can be seen. Unless the destination starts inside the source,
// above it, an access overwrites only bytes that earlier accesses (or itself) have read, so the
// result is the block's, as memmove gives it. When it does, each access reads what an earlier
// one wrote (a move one byte up repeats the first byte over the whole block, the pattern fill):
// that move goes access by access, as the processor makes it.
//
// The count of reads at one moment: the first read goes through the machine, and the last
// write (LastAccessThroughTheMachine). Every other read of the loop follows a write, which
// starts the count anew, so it counts one: a fault only where the first read is one already.
template <uint32_t kWidth>
void MovePlain(pc::Machine& m, uint32_t to, uint32_t from, uint32_t bytes) {
    ReadAccess<kWidth>(m, from);
    uint8_t* ram = m.Memory().Raw();
    if (to > from && to < from + bytes) {
        for (uint32_t i = 0; i < bytes; i += kWidth) {
            const uint16_t unit = Load<kWidth>(ram + from + i);
            ram[to + i] = static_cast<uint8_t>(unit);
            if constexpr (kWidth == 2) ram[to + i + 1] = static_cast<uint8_t>(unit >> 8);
        }
    } else {
        std::memmove(ram + to, ram + from, bytes);
    }
    LastAccessThroughTheMachine<kWidth>(m, to + bytes - kWidth);
}

// `units` accesses of a string move whose offsets wrap neither segment. While memory is traced
// every access is recorded, and a source in video memory is read access by access (each read
// loads the latches and takes its time): those go through the machine one by one. From plain
// memory, a read costs nothing and nothing can change the source between its reads.
template <uint32_t kWidth>
void MoveRun(pc::Machine& m, uint32_t to, uint32_t from, uint32_t units) {
    const uint32_t bytes = kWidth * units;
    if (!m.TracingMemory() && Plain(from, bytes)) {
        if (Plain(to, bytes)) {
            MovePlain<kWidth>(m, to, from, bytes);
        } else {
            WriteFrom<kWidth>(m, to, m.Memory().Raw() + from, units,
                              [&](uint32_t at) { return ReadAccess<kWidth>(m, from + at); });
        }
        return;
    }
    for (uint32_t at = 0; at < bytes; at += kWidth) {
        WriteAccess<kWidth>(m, to + at, ReadAccess<kWidth>(m, from + at));
    }
}

// The accesses of a string operation from `first` on that wrap no segment: at most `units`,
// and none past the end of the segment of either offset.
template <uint32_t kWidth>
uint32_t UnitsBeforeWrap(uint32_t units, uint16_t first, uint16_t other_first) {
    return std::min(
        {units, (kSegmentBytes - first) / kWidth, (kSegmentBytes - other_first) / kWidth});
}

// A string move of `units` accesses of kWidth bytes from src to dst, ascending. It goes in runs
// that wrap neither segment, in order, so each run is exactly the accesses it holds; a word that
// straddles the end of a segment goes alone.
template <uint32_t kWidth>
void StringMove(FarPtr dst, FarPtr src, uint32_t units) {
    pc::Machine& m = M();
    for (uint32_t done = 0; done < units;) {
        const FarPtr from{static_cast<uint16_t>(src.offset + kWidth * done), src.segment};
        const FarPtr to{static_cast<uint16_t>(dst.offset + kWidth * done), dst.segment};
        const uint32_t run = UnitsBeforeWrap<kWidth>(units - done, from.offset, to.offset);
        if (run == 0) {
            PokeW(to.segment, to.offset, PeekW(from.segment, from.offset));
            ++done;
            continue;
        }
        MoveRun<kWidth>(m, Linear(to), Linear(from), run);
        done += run;
    }
}

// `units` stores of kWidth bytes of value from linear on, wrapping no segment. Into plain memory
// nothing between the stores can see them; into video memory they go in runs from a block of the
// value, as WriteFrom's writes do; the rest one by one.
template <uint32_t kWidth>
void StoreRun(pc::Machine& m, uint32_t to, uint16_t value, uint32_t units) {
    constexpr uint32_t kPatternBytes = 256;
    std::array<uint8_t, kPatternBytes> pattern;
    const uint32_t bytes = kWidth * units;
    const uint32_t pattern_bytes = std::min(bytes, kPatternBytes);
    for (uint32_t i = 0; i < pattern_bytes; ++i) {
        pattern[i] = static_cast<uint8_t>(value >> (8 * (i % kWidth)));
    }
    if (!m.TracingMemory() && Plain(to, bytes)) {
        uint8_t* ram = m.Memory().Raw();
        for (uint32_t at = 0; at < bytes; at += pattern_bytes) {
            std::memcpy(ram + to + at, pattern.data(), std::min(pattern_bytes, bytes - at));
        }
        LastAccessThroughTheMachine<kWidth>(m, to + bytes - kWidth);
        return;
    }
    for (uint32_t done = 0; done < units;) {
        const uint32_t at = to + kWidth * done;
        const uint32_t most = std::min(units - done, pattern_bytes / kWidth);
        const uint32_t run = m.WriteVideoRun(at, pattern.data(), most, kWidth);
        if (run > 0) {
            done += run;
            continue;
        }
        WriteAccess<kWidth>(m, at, value);
        ++done;
    }
}

// A string store of `units` accesses of kWidth bytes from segment:offset, ascending, in runs
// that do not wrap the segment; a word that straddles its end goes alone.
template <uint32_t kWidth>
void StringStore(uint16_t segment, uint16_t offset, uint16_t value, uint32_t units) {
    pc::Machine& m = M();
    for (uint32_t done = 0; done < units;) {
        const FarPtr to{static_cast<uint16_t>(offset + kWidth * done), segment};
        const uint32_t run = UnitsBeforeWrap<kWidth>(units - done, to.offset, to.offset);
        if (run == 0) {
            PokeW(to.segment, to.offset, value);
            ++done;
            continue;
        }
        StoreRun<kWidth>(m, Linear(to), value, run);
        done += run;
    }
}

}  // namespace

void FillB(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
    StringStore<1>(segment, offset, value, count);
}

void FillW(uint16_t segment, uint16_t offset, uint16_t value, uint32_t count) {
    StringStore<2>(segment, offset, value, count);
}

void CopyB(FarPtr dst, FarPtr src, uint32_t count) { StringMove<1>(dst, src, count); }

void CopyW(FarPtr dst, FarPtr src, uint32_t words) { StringMove<2>(dst, src, words); }

// The reads go through the machine one by one: each read of conventional memory counts among
// the reads at one moment (nothing between them writes the machine's memory, so the count grows
// with each), and each read of video memory loads the latches and takes its time.
void ReadFar(FarPtr src, void* dst, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    pc::Machine& m = M();
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = m.Read8(Linear(FarPtr{static_cast<uint16_t>(src.offset + i), src.segment}));
    }
}

// Writes from the program's variables, in runs that do not wrap the segment: into plain memory
// as a block (nothing between the writes can see them), elsewhere as WriteFrom makes them.
void WriteFar(FarPtr dst, const void* src, uint32_t count) {
    const auto* in = static_cast<const uint8_t*>(src);
    pc::Machine& m = M();
    for (uint32_t done = 0; done < count;) {
        const FarPtr to{static_cast<uint16_t>(dst.offset + done), dst.segment};
        const uint32_t run = UnitsBeforeWrap<1>(count - done, to.offset, to.offset);
        const uint32_t linear = Linear(to);
        if (!m.TracingMemory() && Plain(linear, run)) {
            std::memcpy(m.Memory().Raw() + linear, in + done, run);
            LastAccessThroughTheMachine<1>(m, linear + run - 1);
        } else {
            // The program's own variables: no read of the machine's memory.
            const uint8_t* block = in + done;
            WriteFrom<1>(m, linear, block, run, [block](uint32_t at) { return block[at]; });
        }
        done += run;
    }
}

}  // namespace platform
