/*
 * Carries device notices from the library's thread to the program's own. deliver copies each
 * header and queues it under the mutex; take later empties the queue and has KVDeviceChange sort
 * the copies into arrivals and removals.
 */
#include "binding/notice_queue.h"

#include <cstring>

namespace kv::binding {
namespace {
// A notice header is a 32-bit size followed by the rest; longer ones are not ours.
constexpr uint32_t kMaxHeader = 4096;
}  // namespace

std::vector<uint8_t> copyNoticeHeader(const void* header) {
    if (!header) return {};
    uint32_t size = 0;
    std::memcpy(&size, header, sizeof size);
    // The size counts its own four bytes, so 4 to 4096 is accepted and 3 or 4097 gives an empty
    // copy.
    if (size < sizeof size || size > kMaxHeader) return {};
    const auto* bytes = static_cast<const uint8_t*>(header);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool NoticeQueue::registerNotices() {
    if (registered_) return true;
    if (!api_.RegisterNotify) return false;
    // The library gets this object's address, so the queue must stay in place until unregister,
    // which the destructor calls.
    const KVNotifyWindow window{this, &NoticeQueue::deliver};
    registered_ = api_.RegisterNotify(&window, handles_) == 1;
    return registered_;
}

void NoticeQueue::unregister() {
    if (!registered_) return;
    if (api_.UnRegisterNotify) api_.UnRegisterNotify(handles_);
    registered_ = false;
}

void NoticeQueue::deliver(void* context, int event, const void* header) {
    if (!context) return;
    std::vector<uint8_t> copy = copyNoticeHeader(header);
    if (copy.empty()) return;
    auto* self = static_cast<NoticeQueue*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->pending_.push_back({event, std::move(copy)});
}

std::vector<DeviceChange> NoticeQueue::take() {
    std::vector<Raw> raw;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short: classification runs without it, and deliver need not wait
        // for library calls.
        raw.swap(pending_);
    }
    std::vector<DeviceChange> out;
    for (const auto& r : raw) {
        int kind = -1;
        if (!api_.KVDeviceChange || api_.KVDeviceChange(r.event, r.header.data(), &kind) != 1)
            continue;
        if (kind == 1) out.push_back(DeviceChange::Arrival);
        if (kind == 0) out.push_back(DeviceChange::Removal);
    }
    return out;
}

}  // namespace kv::binding
