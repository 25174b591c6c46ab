// Binds the library: loads it by file name, resolves every export into the entry-point
// table, stamps the shared records, fills the parameter function table and registers the
// main window for device-change notices. Unbind undoes all of it.
#pragma once

#include <string>

#include "binding/entry_points.h"
#include "core/message_sink.h"
#include "library/shared_records.h"

namespace kv::shell {

using binding::callEntry;

class Binder {
  public:
    Binder() = default;
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;
    ~Binder();

    // Device-change notices go to noticeSink as kMsgDeviceChange (wParam event, lParam the
    // notice header) from the library's notice thread. False when the library cannot be
    // loaded; then every entry stays null.
    bool bind(MessageSink* noticeSink, const std::string& fileName = binding::kLibraryFileName);
    // Installs the touch-event callback; false when the library has no such export or
    // refuses it.
    bool installTouchCallback();
    // Removes the touch callback and the notices, closes the device and releases the library.
    void unbind();

    bool loaded() const { return library_.loaded(); }
    // The library's entries; those that may wait for a library thread to end hold a
    // DeferredSends scope around the call (joining_calls.h).
    const binding::EntryPoints& api() const { return api_; }
    std::string error() const { return library_.error(); }

    // The one device handle of the program; -1 = no device.
    KVHandle device = KV_NO_DEVICE;
    uintptr_t notifyHandles[3] = {};
    SharedRecords records;

  private:
    static void deliverNotice(void* context, int event, const void* header);

    binding::BoundLibrary library_;
    binding::EntryPoints api_;
    KVNotifyWindow noticeWindow_{};
    MessageSink* noticeSink_ = nullptr;
    bool noticesRegistered_ = false;
};

}  // namespace kv::shell
