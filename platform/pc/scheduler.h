// The machine's event queue. Devices schedule events only for edges that raise an interrupt or
// reach the host; everything else is computed from elapsed time when it is read. Events are
// identified by id; cancelling takes the id. Two events at the same time run in the order they
// were scheduled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/pc/time.h"

namespace pc {

using EventId = uint64_t;
constexpr EventId kNoEvent = 0;

class Scheduler {
public:
    using Callback = std::function<void()>;

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    EventId Schedule(TimeNs at_ns, Callback callback);
    // Cancelling an event that already ran or was cancelled does nothing.
    void Cancel(EventId id);
    bool Pending(EventId id) const;
    // Every platform operation asks this, so it is kept at hand rather than looked up.
    TimeNs NextEventNs() const { return m_next_ns; }
    // Removes the earliest event and gives its time and callback; false when none is due by limit.
    bool PopDue(TimeNs limit_ns, TimeNs& at_ns, Callback& callback);
    void Clear();

private:
    using Key = std::pair<TimeNs, EventId>;
    void UpdateNext() { m_next_ns = m_queue.empty() ? kNever : m_queue.begin()->first.first; }

    std::map<Key, Callback> m_queue;
    std::unordered_map<EventId, TimeNs> m_times;
    EventId m_next_id = 1;
    TimeNs m_next_ns = kNever;
};

}  // namespace pc
