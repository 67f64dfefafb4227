// The lines between the chips, wired by the machine: a chip's output is a callback or a view that
// the machine connects to another chip's input, so that no chip reaches into another. A chip that
// follows another's timeline lazily is brought up to date through a catch-up line (catch_up.h).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/pc/catch_up.h"

namespace pc {

// An interrupt request output. Each Raise is an edge on the line, which the machine connects to
// an input of the interrupt controllers; an unconnected line goes nowhere (a device test may
// connect it to a counter).
class IrqLine {
public:
    IrqLine() = default;
    explicit IrqLine(std::function<void()> raise) : m_raise(std::move(raise)) {}
    void Raise() const {
        if (m_raise) m_raise();
    }

private:
    std::function<void()> m_raise;
};

// Timer channel 2 as the system control port sees it: port 61h bit 0 drives its gate, bit 5 reads
// its output, and the speaker follows its output's timeline, counted in the timer's input clocks
// (kPitInputHz). The timer catches the speaker up before that timeline changes.
class TimerChannel2 {
public:
    virtual ~TimerChannel2() = default;
    virtual void SetGate(bool high) = 0;
    // The output now, and the timer's clock cycle now.
    virtual bool Output() const = 0;
    virtual int64_t CycleNow() const = 0;
    // The output during clock cycle `cycle`, and the first cycle after `cycle` at which it
    // changes (-1 if it never does), for cycles at or after the timeline's last change.
    virtual bool OutputAt(int64_t cycle) const = 0;
    virtual int64_t NextEdge(int64_t cycle) const = 0;
};

// A DMA channel as the device on it sees it: the device takes its bytes when it catches up with
// its own timeline.
class DmaChannel {
public:
    virtual ~DmaChannel() = default;
    // Up to `max` single transfers at once, the bytes read from memory into `out` in order.
    // Returns the transfers made: fewer than max when the channel is masked, or masks itself at
    // its terminal count.
    virtual uint32_t TransferBlock(uint8_t* out, uint32_t max) = 0;
};

// A device on a DMA channel as the controller sees it. It follows the channel lazily, so the
// controller catches it up before any of its registers is read or written (and the device sees
// the counts as they were); after every write it is told, since a channel that refused its
// bytes may take them again.
class DmaDevice : public CatchUp {
public:
    virtual void OnDmaWritten() = 0;
};

}  // namespace pc
