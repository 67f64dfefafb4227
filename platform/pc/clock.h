// The machine's clock as a device sees it: the time now and the queue of events. A device reads
// Now() when one of its registers is read and computes what depends on time from it; it
// schedules events only for edges that raise an interrupt or reach the host, and keeps the id
// to cancel them. The machine moves the time on; a device test drives a clock of its own with
// RunUntil, without a machine.
#pragma once

#include "platform/pc/scheduler.h"
#include "platform/pc/time.h"

namespace pc {

class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    TimeNs Now() const { return m_now_ns; }
    EventId Schedule(TimeNs at_ns, Scheduler::Callback callback) {
        return m_events.Schedule(at_ns, std::move(callback));
    }
    // Puts a pending event, or the running one from its own callback, at a new time.
    bool Rearm(EventId id, TimeNs at_ns) { return m_events.Rearm(id, at_ns); }
    void Cancel(EventId id) { m_events.Cancel(id); }
    bool Pending(EventId id) const { return m_events.Pending(id); }
    TimeNs NextEventNs() const { return m_events.NextEventNs(); }
    Scheduler& Events() { return m_events; }

    // Runs the earliest event that is due by limit_ns, with the time moved to its moment (never
    // back); false when none is due.
    bool RunNextDue(TimeNs limit_ns) {
        return m_events.RunDue(limit_ns, [this](TimeNs at_ns) {
            if (at_ns > m_now_ns) m_now_ns = at_ns;
        });
    }
    // Moves the time on to at_ns (never back) without running events.
    void MoveTo(TimeNs at_ns) {
        if (at_ns > m_now_ns) m_now_ns = at_ns;
    }
    // Runs every event due by until_ns, then moves the time there.
    void RunUntil(TimeNs until_ns) {
        while (RunNextDue(until_ns)) {
        }
        MoveTo(until_ns);
    }

private:
    TimeNs m_now_ns = 0;
    Scheduler m_events;
};

}  // namespace pc
