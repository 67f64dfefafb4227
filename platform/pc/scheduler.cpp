/*
 * Keeps a pool of slots, their callables and a binary heap of entries in step. Place writes an
 * entry's index back into its slot, so Cancel and Rearm reach the entry without a search. Changes
 * to the heap refresh m_next_ns, which RunDue tests before it looks at the heap. RunDue marks the
 * earliest slot running and calls its callable; Finish then releases the slot unless the callback
 * queued it again, even when the callback throws.
 */
#include "platform/pc/scheduler.h"

namespace pc {

Scheduler::Slot* Scheduler::Find(EventId id) {
    const size_t index = static_cast<size_t>(id & 0xffffffffu);
    // The low half of an id is the slot number plus one, so kNoEvent finds nothing: slot 2 in
    // generation 5 has the id 5 << 32 | 3.
    if (index == 0 || index > m_slots.size()) return nullptr;
    Slot& s = m_slots[index - 1];
    if (s.state == State::kFree || s.generation != static_cast<uint32_t>(id >> 32)) return nullptr;
    return &s;
}

const Scheduler::Slot* Scheduler::Find(EventId id) const {
    return const_cast<Scheduler*>(this)->Find(id);
}

EventId Scheduler::Schedule(TimeNs at_ns, Callback callback) {
    uint32_t slot = 0;
    if (m_free.empty()) {
        // Slots and callables grow together, so one index serves both.
        slot = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
        m_callbacks.emplace_back();
    } else {
        slot = m_free.back();
        m_free.pop_back();
    }
    Slot& s = m_slots[slot];
    s.state = State::kQueued;
    s.rearmed = false;
    m_callbacks[slot] = std::move(callback);
    Push(slot, at_ns);
    return IdOf(slot, s.generation);
}

bool Scheduler::Rearm(EventId id, TimeNs at_ns) {
    Slot* s = Find(id);
    if (!s) return false;
    const auto slot = static_cast<uint32_t>((id & 0xffffffffu) - 1);
    if (s->state == State::kRunning) {
        s->rearmed = true;
        s->state = State::kQueued;
        if (m_running_in_heap == slot) {
            // From its own callback: the entry moves to its new time where it is.
            m_running_in_heap = kNoSlot;
            // The entry may have left the top by now, if the callback scheduled something earlier
            // than the running event's own time.
            const Entry entry{at_ns, m_next_order++, slot};
            const uint32_t index = s->heap_index;
            const size_t size = m_heap.size();
            // At the top and still before both children (the newest order loses every tie):
            // it stays there and is the next event.
            if (index == 0 && (size < 2 || at_ns < m_heap[1].at_ns) &&
                (size < 3 || at_ns < m_heap[2].at_ns)) {
                Place(0, entry);
                m_next_ns = at_ns;
                return true;
            }
            Settle(index, entry);
            UpdateNext();
            return true;
        }
        Push(slot, at_ns);
        return true;
    }
    RemoveAt(s->heap_index);
    Push(slot, at_ns);
    return true;
}

void Scheduler::Cancel(EventId id) {
    Slot* s = Find(id);
    if (!s) return;
    const auto slot = static_cast<uint32_t>((id & 0xffffffffu) - 1);
    if (s->state == State::kQueued) {
        RemoveAt(s->heap_index);
        // A callback that re-armed and then cancelled itself is finished by RunDue.
        if (s->rearmed) {
            // Back to running, so that Finish releases the slot later; releasing it here would
            // destroy the callable while it executes.
            s->state = State::kRunning;
            s->rearmed = false;
            return;
        }
        Release(slot);
        return;
    }
    // Running: it goes when its callback returns.
    s->rearmed = false;
}

bool Scheduler::Pending(EventId id) const {
    const Slot* s = Find(id);
    return s && s->state == State::kQueued;
}

void Scheduler::EvictRunning() {
    const uint32_t slot = m_running_in_heap;
    // Reset first, so that the UpdateNext in RemoveAt counts whatever entry is then on top.
    m_running_in_heap = kNoSlot;
    RemoveAt(m_slots[slot].heap_index);
}

void Scheduler::Finish(uint32_t slot) {
    Slot& s = m_slots[slot];
    if (s.state == State::kRunning) {
        if (m_running_in_heap == slot) EvictRunning();
        Release(slot);
    }
    // A mark left set would make a later Cancel take the queued event for a running one and never
    // release its slot.
    s.rearmed = false;
}

void Scheduler::Release(uint32_t slot) {
    Slot& s = m_slots[slot];
    s.state = State::kFree;
    // Ids handed out for the slot's earlier use no longer match and are unknown to Find.
    ++s.generation;
    m_callbacks[slot] = nullptr;
    m_free.push_back(slot);
}

void Scheduler::Push(uint32_t slot, TimeNs at_ns) {
    // The blank entry only makes room; SiftUp fills the hole.
    m_heap.push_back(Entry{});
    SiftUp(static_cast<uint32_t>(m_heap.size() - 1), Entry{at_ns, m_next_order++, slot});
    UpdateNext();
}

void Scheduler::RemoveAt(uint32_t heap_index) {
    const Entry last = m_heap.back();
    m_heap.pop_back();
    // The last entry fills the hole, unless it was itself the one removed. Coming from another
    // branch, it may have to move either way.
    if (heap_index < m_heap.size()) Settle(heap_index, last);
    UpdateNext();
}

void Scheduler::Settle(uint32_t index, const Entry& entry) {
    if (index > 0 && entry < m_heap[(index - 1) / 2]) {
        SiftUp(index, entry);
    } else {
        SiftDown(index, entry);
    }
}

// Moves entry up from the hole at index to its place.
void Scheduler::SiftUp(uint32_t index, const Entry& entry) {
    while (index > 0) {
        const uint32_t parent = (index - 1) / 2;
        if (!(entry < m_heap[parent])) break;
        Place(index, m_heap[parent]);
        index = parent;
    }
    Place(index, entry);
}

// Moves entry down from the hole at index to its place.
void Scheduler::SiftDown(uint32_t index, const Entry& entry) {
    const auto size = static_cast<uint32_t>(m_heap.size());
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= size) break;
        // The earlier child must rise, or it would end up below its later sibling.
        if (child + 1 < size && m_heap[child + 1] < m_heap[child]) ++child;
        if (!(m_heap[child] < entry)) break;
        Place(index, m_heap[child]);
        index = child;
    }
    Place(index, entry);
}

void Scheduler::Clear() {
    for (uint32_t slot = 0; slot < m_slots.size(); ++slot) {
        Slot& s = m_slots[slot];
        if (s.state == State::kQueued) Release(slot);
        // A running event (Clear from a callback) is released when its callback returns.
        if (s.state == State::kRunning) s.rearmed = false;
    }
    m_heap.clear();
    // Otherwise Finish would try to remove an entry from the emptied heap.
    m_running_in_heap = kNoSlot;
    UpdateNext();
}

}  // namespace pc
