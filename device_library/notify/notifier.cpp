// The notification: callbacks, the USB input watch and the serial readers, started by the
// registration and ended by unregistering, CloseDevice of a serial slot, or unloading.
#include <atomic>
#include <mutex>

#include "core/library_state.h"
#include "notify/delivery.h"
#include "notify/input_watch.h"
#include "notify/notify.h"
#include "notify/serial_readers.h"
#include "notify/source_map.h"

namespace kv::notify {
namespace {

// Set on the notification threads: they cannot wait for themselves.
thread_local bool onNotifyThread = false;

// Registering, unregistering and starting or stopping all serial readers run under lock_. The
// report path, onReport and onSerialRecord into delivery_, does not take that lock itself, so a
// caller can hold it while it waits for reader threads to end.
class Notifier {
  public:
    Notifier() : library_(state()) {
        // The library state outlives this object (it was constructed first), and its
        // hooks reach the readers until this object goes.
        library_.hooks.slotClosed = [](int slot) { stopSlotReader(slot); };
        library_.hooks.slotOpened = [](int slot) { slotOpened(slot); };
        library_.hooks.unloading = [] { shutdown(); };
    }
    ~Notifier() {
        // The threads end first, while the members they use still exist; only then are the hooks
        // emptied, so the library state keeps no call into a destroyed object.
        shutdownAll();
        library_.hooks = {};
    }

    int registerNotify(KVTouchCallback basic, KVTouchCallbackEx extended) {
        std::lock_guard guard(lock_);
        // A second registration is refused and leaves the first one's callbacks in place.
        if (registered_) return 0;
        delivery_.setCallbacks(nullptr, nullptr);
        delivery_.setCapture(false);
        // Slots may have been opened before this object existed and set its hooks, so their
        // identities are taken afresh here.
        for (int i = 0; i < kSlotCount; ++i) sources_.setSlot(i, identityOf(i));
        sources_.clearCache();
        delivery_.setCallbacks(basic, extended);
        registered_ = true;
        // Started last, because a reader thread may deliver a report at once and needs the slot
        // identities and callbacks in place.
        watch_.start(library_.backend(),
                     [this](const InputSource& source, const uint8_t* report, size_t length) {
                         onReport(source, report, length);
                     });
        return 1;
    }

    int unregisterNotify() {
        // A touch callback that tries to unregister gets 0 and nothing is stopped, since its
        // thread would have to join itself.
        if (onNotifyThread) return 0;
        std::lock_guard guard(lock_);
        stopEverything();
        return 1;
    }

    int createComPorts() {
        std::lock_guard guard(lock_);
        if (!registered_) return 0;
        for (int i = 0; i < kSlotCount; ++i) {
            const DeviceSlot& slot = library_.slots[i];
            if (slot.handle == kNoHandle || slot.deviceType != kDeviceSerial) continue;
            // A repeated call starts readers only for serial slots that have none running, such as
            // one opened since the last call.
            if (library_.pnp[i].readerRunning) continue;
            serial_.start(library_.backend(), i, slot.handle, slot.seriesFlags, library_.pnp[i]);
        }
        return 1;
    }

    int closeComPorts() {
        std::lock_guard guard(lock_);
        if (!registered_) return 0;
        // The registration and the USB watch stay, so createComPorts can start the serial readers
        // again.
        serial_.stopAll();
        return 1;
    }

    void slotClosed(int slot) {
        if (onNotifyThread) return;
        serial_.stop(slot);
        sources_.clearSlot(slot);
    }

    void slotChanged(int slot) {
        if (slot < 0 || slot >= kSlotCount) return;
        sources_.setSlot(slot, identityOf(slot));
        // A serial controller reopened after a reset or after its line went: its reader
        // follows the new handle, which may carry the old number.
        const DeviceSlot& s = library_.slots[slot];
        const Handle reading = serial_.handleOf(slot);
        const bool ended = !library_.pnp[slot].readerRunning;
        // No reader was started for this slot: nothing to follow. If the reader holds handle 7 and
        // the slot has 7 again, a running reader is kept, but an ended one is replaced, because
        // the equal number may belong to a new opening.
        if (reading == kNoHandle || (reading == s.handle && !ended) || onNotifyThread) return;
        serial_.stop(slot);
        // A slot that is now empty or no longer serial stays without a reader.
        if (s.handle != kNoHandle && s.deviceType == kDeviceSerial)
            serial_.start(library_.backend(), slot, s.handle, s.seriesFlags, library_.pnp[slot]);
    }

    void shutdownAll() {
        if (onNotifyThread) return;
        std::lock_guard guard(lock_);
        stopEverything();
    }

    Delivery& delivery() { return delivery_; }
    std::atomic<int> debugOn{0}, debugValue{0};

  private:
    SlotIdentity identityOf(int i) const {
        const DeviceSlot& s = library_.slots[i];
        return {s.handle, s.deviceType, s.devicePath, s.instanceId};
    }

    // Called with lock_ held. The readers stop before the callbacks are cleared, and clearing
    // registered_ last lets a later registration start afresh. Without a registration, watch_.stop
    // returns at once.
    void stopEverything() {
        serial_.stopAll();
        watch_.stop();
        delivery_.setCallbacks(nullptr, nullptr);
        registered_ = false;
    }

    void onReport(const InputSource& source, const uint8_t* report, size_t length) {
        onNotifyThread = true;
        {
            // Each USB interface has its own reader thread, so several can get here together.
            std::lock_guard guard(library_.rawInput.lock);
            library_.rawInput.any = true;
            library_.rawInput.deviceName = source.path;
        }
        // The callback is given the handle the source map finds for the slot, not the watch's
        // private one in source.handle.
        const Handle device =
            sources_.handleOf(sources_.slotOf(source.id, source.path, source.parentId));
        // After the report id, the report holds whole five-byte touch records.
        const size_t records = length > 0 ? (length - 1) / 5 : 0;
        // A 64-byte report gives (64 - 1) / 5 = 12 records, the second starting at byte 6; the
        // last 3 bytes are ignored. An empty report gives none, as the unsigned length - 1 would
        // wrap.
        for (size_t k = 0; k < records; ++k) {
            const uint8_t* p = report + 1 + 5 * k;
            delivery_.deliver({p[0], p[1], p[2], p[3], p[4]}, device);
        }
    }

    void onSerialRecord(const KVTouchRecord& record, Handle device) {
        onNotifyThread = true;
        delivery_.deliver(record, device);
    }

    LibraryState& library_;
    std::mutex lock_;  // registration state; taken on the caller's thread only
    bool registered_ = false;
    Delivery delivery_;
    SourceMap sources_;
    // Declared after delivery_ and sources_, so it is destroyed before them and its readers cannot
    // outlive what they use.
    InputWatch watch_;
    SerialReaders serial_{[this](const KVTouchRecord& r, Handle h) { onSerialRecord(r, h); }};
};

Notifier& notifier() {
    // Built on the first call, which is also when the library hooks are set.
    static Notifier n;
    return n;
}

}  // namespace

void stopSlotReader(int slot) {
    notifier().slotClosed(slot);
}

void slotOpened(int slot) {
    notifier().slotChanged(slot);
}

void shutdown() {
    notifier().shutdownAll();
}

int registerTouchNotify(KVTouchCallback basic, KVTouchCallbackEx extended) {
    return notifier().registerNotify(basic, extended);
}

int unregisterTouchNotify() {
    return notifier().unregisterNotify();
}

int createComPortTouchNotify() {
    return notifier().createComPorts();
}

int closeComPortTouchNotify() {
    return notifier().closeComPorts();
}

int headCount(int set, int* value) {
    Delivery& d = notifier().delivery();
    if (set) {
        // A null value switches capture off, like zero; both directions empty the buffer.
        d.setCapture(value && *value != 0);
    } else if (value) {
        *value = d.captureCount();
    }
    return 1;
}

int touchHead(int index, uint8_t* status) {
    uint8_t value = 0;
    // With a null status the call only tells whether a captured entry exists at index.
    if (!notifier().delivery().captured(index, value)) return 0;
    if (status) *status = value;
    return 1;
}

void debugSwitch(int on, int value) {
    notifier().debugOn = on;
    notifier().debugValue = value;
}

}  // namespace kv::notify
