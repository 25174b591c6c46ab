/*
 * Finds the slot an input source belongs to from a locked copy of the slots' identities. slotOf
 * asks both caches first and otherwise runs lookUp, whose answer it stores even when no slot fits.
 */
#include "notify/source_map.h"

#include <strings.h>

namespace kv::notify {
namespace {

constexpr size_t kNameMax = 260;

bool sameText(const std::string& a, const std::string& b) {
    // Empty texts never match, or a source without a parent would fit a slot without an instance
    // text. Case is ignored.
    return !a.empty() && strncasecmp(a.c_str(), b.c_str(), kNameMax) == 0;
}

}  // namespace

bool sameParent(const std::string& instanceId, const std::string& parentId) {
    if (sameText(instanceId, parentId)) return true;
    // The driver's instance text ends in the parent's location: USB\VID_2C9A&PID_3500\1-1.4.
    const size_t cut = instanceId.rfind('\\');
    return cut != std::string::npos && sameText(instanceId.substr(cut + 1), parentId);
}

void SourceMap::setSlot(int index, SlotIdentity identity) {
    if (index < 0 || index >= kSlotCount) return;
    std::lock_guard guard(lock_);
    slots_[index] = std::move(identity);
    // A cached answer may name a slot that changed, or miss one that opened.
    mapped_.fill({});
    foreign_.fill({});
    nextMapped_ = nextForeign_ = 0;
}

void SourceMap::clearCache() {
    std::lock_guard guard(lock_);
    mapped_.fill({});
    foreign_.fill({});
    nextMapped_ = nextForeign_ = 0;
}

// Expects the caller to hold lock_. HID slots are compared first, by interface path, then driver
// slots by USB parent; the lowest matching index wins.
int SourceMap::lookUp(const std::string& name, const std::string& parentId) const {
    for (int i = 0; i < kSlotCount; ++i) {
        const SlotIdentity& s = slots_[i];
        if (s.handle != kNoHandle && s.deviceType == kDeviceHid && sameText(s.devicePath, name))
            return i;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        const SlotIdentity& s = slots_[i];
        if (s.handle != kNoHandle && (s.deviceType & (kDeviceDriverUsb | kDeviceDriverSerial)) &&
            sameParent(s.instanceId, parentId))
            return i;
    }
    return kNoSlot;
}

int SourceMap::slotOf(uint64_t source, const std::string& name, const std::string& parentId) {
    std::lock_guard guard(lock_);
    // Unused entries hold source 0, so an id of 0 must not be answered from a cache.
    for (const Entry& e : mapped_)
        if (e.source == source && source != 0) return e.slot;
    for (const Entry& e : foreign_)
        if (e.source == source && source != 0) return kNoSlot;
    const int slot = lookUp(name, parentId);
    if (slot == kNoSlot) {
        // Once all 16 entries are filled, the oldest is overwritten: index 15 is followed by 0.
        foreign_[nextForeign_] = {source, kNoSlot};
        nextForeign_ = (nextForeign_ + 1) % kCacheSize;
    } else {
        mapped_[nextMapped_] = {source, slot};
        nextMapped_ = (nextMapped_ + 1) % kCacheSize;
    }
    return slot;
}

Handle SourceMap::handleOf(int slot) {
    // kNoSlot equals kSlotCount, so the range test covers it too.
    if (slot < 0 || slot >= kSlotCount) return kNoHandle;
    std::lock_guard guard(lock_);
    return slots_[slot].handle;
}

}  // namespace kv::notify
