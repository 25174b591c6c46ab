// Which slot an input source belongs to. The notification threads may not read the slot
// table, which the caller's thread changes without locks, so the slots' identities are
// mirrored here as they open and close. Answers are cached per source, 16 sources of a
// slot and 16 of no slot, each cache filled cyclically; any change of a slot empties both.
// A source is named by an id that is never given out twice: handle numbers come back
// after a close, and a cached answer must not pass to the next device opened under one.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/library_state.h"

namespace kv::notify {

inline constexpr int kNoSlot = kSlotCount;

// Whether a driver device's instance text names the USB parent of a HID interface.
bool sameParent(const std::string& instanceId, const std::string& parentId);

struct SlotIdentity {
    Handle handle = kNoHandle;
    int deviceType = 0;
    std::string devicePath;
    std::string instanceId;
};

class SourceMap {
  public:
    SourceMap() { clearCache(); }
    void setSlot(int index, SlotIdentity identity);
    void clearSlot(int index) { setSlot(index, {}); }
    void clearCache();

    // The slot of input source `source` (an id other than 0), named `name` (its interface
    // path), whose USB parent is `parentId`; kNoSlot when it is none of the library's devices.
    int slotOf(uint64_t source, const std::string& name, const std::string& parentId);
    // The handle now open in the slot (-1 for kNoSlot or a closed slot).
    Handle handleOf(int slot);

  private:
    struct Entry {
        uint64_t source = 0;
        int slot = kNoSlot;
    };
    static constexpr int kCacheSize = 16;

    int lookUp(const std::string& name, const std::string& parentId) const;

    std::mutex lock_;
    std::array<SlotIdentity, kSlotCount> slots_;
    std::array<Entry, kCacheSize> mapped_;
    std::array<Entry, kCacheSize> foreign_;
    int nextMapped_ = 0;
    int nextForeign_ = 0;
};

}  // namespace kv::notify
