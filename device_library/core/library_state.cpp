/*
 * Keeps the one library-wide state and controls the life of its back end. The system back end is
 * made on first use unless useBackend has installed one. Teardown runs in reset, which closes the
 * handles recorded in the slots before it clears them.
 */
#include "core/library_state.h"

namespace kv {

LibraryState& state() {
    static LibraryState s;
    return s;
}

platform::Backend& LibraryState::backend() {
    if (!backend_) backend_ = platform::makeSystemBackend();
    return *backend_;
}

LibraryState::~LibraryState() {
    if (hooks.unloading) hooks.unloading();
    reset();
}

void LibraryState::reset() {
    // Threads working on the slots are told to stop before their handles close.
    if (hooks.unloading) hooks.unloading();
    if (backend_) {
        for (auto& slot : slots) {
            if (slot.handle != kNoHandle) backend_->close(slot.handle);
        }
    }
    slots = {};
    current = {};
    settings = {};
    shared = {};
    openFailures.clear();
    // The atomics rule out assigning whole entries, so fields are cleared singly; the started
    // count runs on.
    for (auto& test : pnp) {
        test.active = false;
        test.result = 0;
        test.lostLine = kNoHandle;
    }
    std::lock_guard guard(rawInput.lock);
    rawInput.any = false;
    rawInput.deviceName.clear();
}

void LibraryState::useBackend(std::unique_ptr<platform::Backend> backend) {
    // Open handles belong to the old back end, so they close before it is replaced.
    reset();
    backend_ = std::move(backend);
}

void LibraryState::useClock(platform::Clock* clock) {
    clock_ = clock ? clock : &platform::systemClock();
}

DeviceSlot* LibraryState::slotOf(Handle h) {
    // Free slots hold kNoHandle too and would otherwise match.
    if (h == kNoHandle) return nullptr;
    for (auto& slot : slots) {
        if (slot.handle == h) return &slot;
    }
    return nullptr;
}

DeviceSlot* LibraryState::currentSlot() {
    if (current.slotIndex < 0 || current.slotIndex >= kSlotCount) return nullptr;
    return &slots[current.slotIndex];
}

}  // namespace kv
