#include "platform/pc/scheduler.h"

namespace pc {

EventId Scheduler::Schedule(TimeNs at_ns, Callback callback) {
    const EventId id = m_next_id++;
    m_queue.emplace(Key{at_ns, id}, std::move(callback));
    m_times.emplace(id, at_ns);
    if (at_ns < m_next_ns) m_next_ns = at_ns;
    return id;
}

void Scheduler::Cancel(EventId id) {
    auto it = m_times.find(id);
    if (it == m_times.end()) return;
    m_queue.erase(Key{it->second, id});
    m_times.erase(it);
    UpdateNext();
}

bool Scheduler::Pending(EventId id) const { return m_times.count(id) != 0; }

bool Scheduler::PopDue(TimeNs limit_ns, TimeNs& at_ns, Callback& callback) {
    if (m_next_ns > limit_ns) return false;
    auto first = m_queue.begin();
    if (first->first.first > limit_ns) return false;
    at_ns = first->first.first;
    callback = std::move(first->second);
    m_times.erase(first->first.second);
    m_queue.erase(first);
    UpdateNext();
    return true;
}

void Scheduler::Clear() {
    m_queue.clear();
    m_times.clear();
    m_next_ns = kNever;
}

}  // namespace pc
