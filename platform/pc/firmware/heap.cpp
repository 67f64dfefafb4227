/*
 * Keeps the books of a heap without touching the memory itself: freed blocks sit in m_free by
 * address, and the unused room runs from m_top to m_end. Blocks carry no header, so Release relies
 * on the caller repeating the size it asked for. Until Reset has run the heap spans nothing and
 * Allocate returns 0.
 */
#include "platform/pc/firmware/heap.h"

#include <algorithm>

namespace pc {

void Heap::Reset(uint32_t base_linear, uint32_t size_bytes) {
    m_base = RoundUp(base_linear);
    m_end = (m_base + size_bytes) / kGranule * kGranule;
    m_top = m_base;
    m_free.clear();
}

uint32_t Heap::Allocate(uint32_t bytes) {
    // A request for 0 bytes still takes 8, so two live blocks never share an address.
    const uint32_t size = RoundUp(std::max<uint32_t>(bytes, 1));
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        if (it->second < size) continue;
        const uint32_t address = it->first;
        const uint32_t rest = it->second - size;
        m_free.erase(it);
        if (rest) m_free.emplace(address + size, rest);
        return address;
    }
    if (m_end - m_top < size) return 0;
    const uint32_t address = m_top;
    m_top += size;
    return address;
}

bool Heap::Release(uint32_t linear, uint32_t bytes) {
    const uint32_t size = RoundUp(std::max<uint32_t>(bytes, 1));
    if (linear < m_base || linear % kGranule != 0 || linear + size > m_top) return false;
    uint32_t start = linear;
    uint32_t length = size;
    auto next = m_free.lower_bound(linear);
    if (next != m_free.end() && next->first < linear + size) return false;  // overlaps a free block
    if (next != m_free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second > linear) return false;
        // Both overlap tests come before the first erase, so a refused release changes nothing.
        // With 8 bytes free at 100h and at 110h, releasing 8 at 108h leaves one block of 24 at
        // 100h.
        if (prev->first + prev->second == linear) {
            start = prev->first;
            length += prev->second;
            m_free.erase(prev);
        }
    }
    next = m_free.lower_bound(linear);
    if (next != m_free.end() && next->first == linear + size) {
        length += next->second;
        m_free.erase(next);
    }
    // Neighbours are merged by now, so no other free block can end at the new m_top.
    if (start + length == m_top) {
        m_top = start;  // the room at the end of the used heap comes back
    } else {
        m_free.emplace(start, length);
    }
    return true;
}

uint32_t Heap::LargestFree() const {
    uint32_t largest = m_end - m_top;
    for (const auto& [address, size] : m_free) largest = std::max(largest, size);
    return largest;
}

uint32_t Heap::FreeTotal() const {
    uint32_t total = m_end - m_top;
    for (const auto& [address, size] : m_free) total += size;
    return total;
}

}  // namespace pc
