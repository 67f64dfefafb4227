// The lines between the chips, wired by the machine: a chip's output is a callback that the
// machine connects to another chip's input, so that no chip reaches into another.
#pragma once

#include <functional>
#include <utility>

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

}  // namespace pc
