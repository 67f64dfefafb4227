// The machine's event queue. Devices schedule events only for edges that raise an interrupt or
// reach the host; everything else is computed from elapsed time when it is read. Events are
// identified by id; cancelling takes the id. Two events at the same time run in the order they
// were scheduled (a re-armed event counts as scheduled when it is re-armed).
//
// The queue is a binary heap of slot numbers over a pool of slots, so that scheduling, running
// and cancelling allocate nothing once the pool has grown to the machine's few events. A
// periodic event re-arms itself from its own callback (Rearm) and keeps its callable.
//
// The event that runs stays where it is in the heap while its callback runs, out of the count
// of what is due: a callback that re-arms its own event (timer channel 0 does, 11 000 times a
// second) moves it down the heap in place, usually not at all, instead of taking it out and
// putting it back in. Should the callback run the queue itself (let time pass), the running
// event first leaves the heap and is re-armed the ordinary way.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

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
    // Puts an event that is pending or running (from its own callback) at a new time, with the
    // same callback; false (and nothing done) when the id is no longer known.
    bool Rearm(EventId id, TimeNs at_ns);
    // Cancelling an event that already ran or was cancelled does nothing.
    void Cancel(EventId id);
    bool Pending(EventId id) const;
    // Every platform operation asks this, so it is kept at hand rather than looked up.
    TimeNs NextEventNs() const { return m_next_ns; }
    // Runs the earliest event if it is due by limit_ns: at_time(its time) is called first (to
    // move the clock), then its callback. False when none is due.
    template <typename AtTime>
    bool RunDue(TimeNs limit_ns, AtTime&& at_time);
    void Clear();

private:
    enum class State : uint8_t { kFree, kQueued, kRunning };
    struct Slot {
        uint32_t generation = 0;
        uint32_t heap_index = 0;
        State state = State::kFree;
        bool rearmed = false;  // re-armed by its own callback while running
    };
    // A queued event in the heap: its time and scheduling order, kept with it so that the heap
    // compares without looking anywhere else.
    struct Entry {
        TimeNs at_ns;
        uint64_t order;
        uint32_t slot;
        bool operator<(const Entry& other) const {
            return at_ns != other.at_ns ? at_ns < other.at_ns : order < other.order;
        }
    };
    static constexpr uint32_t kNoSlot = 0xffffffffu;
    static EventId IdOf(uint32_t slot, uint32_t generation) {
        return (uint64_t{generation} << 32) | (slot + 1);
    }
    Slot* Find(EventId id);
    const Slot* Find(EventId id) const;
    void Push(uint32_t slot, TimeNs at_ns);
    void RemoveAt(uint32_t heap_index);
    // Puts entry at index, where it may be out of place, and restores the heap's order.
    void Settle(uint32_t index, const Entry& entry);
    void SiftUp(uint32_t index, const Entry& entry);
    void SiftDown(uint32_t index, const Entry& entry);
    void Place(uint32_t index, const Entry& entry) {
        // Field by field: an entry just made up field by field (a re-armed event's) is read back
        // the way it was written, which the processor forwards without waiting for the stores.
        Entry& to = m_heap[index];
        to.at_ns = entry.at_ns;
        to.order = entry.order;
        to.slot = entry.slot;
        m_slots[entry.slot].heap_index = index;
    }
    // The earliest queued event's time; the running event, if it is in the heap, does not count.
    void UpdateNext() {
        const size_t size = m_heap.size();
        if (size == 0) {
            m_next_ns = kNever;
        } else if (m_heap[0].slot != m_running_in_heap) {
            m_next_ns = m_heap[0].at_ns;
        } else {
            TimeNs next = kNever;
            if (size > 1) next = m_heap[1].at_ns;
            if (size > 2 && m_heap[2].at_ns < next) next = m_heap[2].at_ns;
            m_next_ns = next;
        }
    }
    // The running event leaves the heap (before the queue runs from within its callback).
    void EvictRunning();
    void Release(uint32_t slot);
    void Finish(uint32_t slot);

    std::vector<Slot> m_slots;
    // The callbacks, one per slot, in a deque: a running callback stays where it is as the
    // pool grows.
    std::deque<Callback> m_callbacks;
    std::vector<Entry> m_heap;
    std::vector<uint32_t> m_free;
    uint64_t m_next_order = 1;
    TimeNs m_next_ns = kNever;
    uint32_t m_running_in_heap = kNoSlot;  // the running event whose entry is still in the heap
};

template <typename AtTime>
bool Scheduler::RunDue(TimeNs limit_ns, AtTime&& at_time) {
    if (m_next_ns > limit_ns) return false;
    if (m_running_in_heap != kNoSlot) EvictRunning();
    // The two fields it needs, each read as it was stored.
    const TimeNs first_at_ns = m_heap[0].at_ns;
    const uint32_t slot = m_heap[0].slot;
    Slot& s = m_slots[slot];
    s.state = State::kRunning;
    s.rearmed = false;
    m_running_in_heap = slot;
    UpdateNext();
    at_time(first_at_ns);
    // The callback may schedule, re-arm itself, cancel itself or end the run by throwing.
    struct Done {
        Scheduler& self;
        uint32_t slot;
        ~Done() { self.Finish(slot); }
    } done{*this, slot};
    m_callbacks[slot]();
    return true;
}

}  // namespace pc
