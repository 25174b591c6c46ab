/*
 * Passes draw events between two threads through a circular array: each side stores only its own
 * index and reads the other's to tell full or empty.
 */
#include "event_ring.h"

namespace kv::draw {

bool EventRing::push(const DrawEvent& event) {
    const int w = write_.load(std::memory_order_relaxed);
    const int next = (w + 1) % kEntries;
    // One entry stays free, so equal indexes can only mean empty. With read at 0, a push at write
    // 99 gets next 0 and is refused.
    if (next == read_.load(std::memory_order_acquire)) return false;
    entries_[w].event = event;
    entries_[w].valid.store(true, std::memory_order_release);
    write_.store(next, std::memory_order_release);
    return true;
}

bool EventRing::pop(DrawEvent& event) {
    const int r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    Entry& e = entries_[r];
    if (!e.valid.load(std::memory_order_acquire)) return false;
    event = e.event;
    e.valid.store(false, std::memory_order_relaxed);
    read_.store((r + 1) % kEntries, std::memory_order_release);
    return true;
}

bool EventRing::empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
}

void EventRing::drain() {
    DrawEvent ignored;
    while (pop(ignored)) {
    }
}

}  // namespace kv::draw
