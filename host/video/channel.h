// A queue of bounded length between two threads, the video writer's links from one stage to the
// next. Push waits while the channel holds its capacity, Pop while it is empty, so that a
// producer that runs ahead waits for its consumer instead of piling up memory. A channel of
// buffers going round (a pool, filled once) bounds in bytes what the stages hold between them:
// its capacity times the buffer's size.
//
// Close ends the stream: nothing more goes in, and Pop hands out what is left, then reports the
// end. Abort stops both sides at once, whatever is left.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace host {

template <typename T>
class Channel {
public:
    explicit Channel(size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Waits for room; false (the item dropped) once the channel is closed or aborted.
    bool Push(T item) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_items.size() < m_capacity || m_closed; });
        if (m_closed) return false;
        m_items.push_back(std::move(item));
        m_changed.notify_all();
        return true;
    }

    // Waits for an item; none once the channel is closed and empty, or aborted.
    std::optional<T> Pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty() || m_closed; });
        std::optional<T> item;
        if (m_aborted || m_items.empty()) return item;
        item.emplace(std::move(m_items.front()));
        m_items.pop_front();
        m_changed.notify_all();
        return item;
    }

    // The end of the stream: what was pushed is still popped.
    void Close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    // Both sides return at once, and what was left is dropped with the channel.
    void Abort() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_aborted = true;
        m_changed.notify_all();
    }

    bool Aborted() const {
        std::lock_guard lock(m_mutex);
        return m_aborted;
    }

private:
    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_closed = false;
    bool m_aborted = false;
};

}  // namespace host
