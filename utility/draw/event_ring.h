// The draw test's event ring: one producer (the library's touch thread) and one consumer
// (the window's painting), no lock. An entry is filled before it is marked valid and the
// write index moves on; the consumer clears the mark after use.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kv::draw {

struct DrawEvent {
    int x = 0, y = 0;    // pixels in the window
    uint8_t id = 0;      // point id 0..9
    uint8_t status = 0;  // 0x10 touching, 0x20 released
};

class EventRing {
  public:
    static constexpr int kEntries =
        100;  // 99 usable: full when the write index would meet the read index

    // Producer. False (the event dropped) when the ring is full.
    bool push(const DrawEvent& event);
    // Consumer. False when the ring is empty.
    bool pop(DrawEvent& event);
    bool empty() const;
    // Consumer: drops every queued event.
    void drain();

  private:
    struct Entry {
        DrawEvent event;
        std::atomic<bool> valid{false};
    };
    std::array<Entry, kEntries> entries_;
    std::atomic<int> write_{0};
    std::atomic<int> read_{0};
};

}  // namespace kv::draw
