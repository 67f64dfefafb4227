// Bringing a lazy device up to date: the one way the chips ask each other to catch up.
//
// A device that follows a timeline lazily (the speaker follows timer channel 2's output, the DSP
// the DMA bytes it plays, the sound output its sources) emits what happened since it last caught
// up only when it is asked to. Whoever changes that timeline, or is about to read what the device
// has emitted, asks first: the timer before channel 2's timeline changes, the DMA controller
// before any of its registers is read or written, the sound output before it mixes. Each asks on
// a catch-up line that the machine connects to the devices that follow it, in the order they
// must catch up.
#pragma once

#include <vector>

#include "platform/pc/time.h"

namespace pc {

// A device that can be brought up to the moment now_ns: everything of its own timeline up to
// now_ns is emitted, as if it had been followed all along. Catching up twice to the same moment
// emits nothing more.
class CatchUp {
public:
    virtual ~CatchUp() = default;
    virtual void CatchUpTo(TimeNs now_ns) = 0;
};

// The devices that a change of one device's timeline must catch up first, called in the order
// they were connected. An unconnected line asks nobody (a device test may leave it so).
class CatchUpLine {
public:
    void Connect(CatchUp& follower) { m_followers.push_back(&follower); }
    void CatchUpTo(TimeNs now_ns) const {
        for (CatchUp* follower : m_followers) follower->CatchUpTo(now_ns);
    }

private:
    std::vector<CatchUp*> m_followers;
};

}  // namespace pc
