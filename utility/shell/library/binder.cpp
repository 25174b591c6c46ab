#include "binder.h"

#include "binding/detect.h"
#include "binding/notice_queue.h"
#include "core/deferred_sends.h"
#include "library/joining_calls.h"
#include "library/touch_events.h"

namespace kv::shell {
namespace {
// The library calls back with (event, x, y); the program's answer is always 1.
int touchCallback(int event, uint16_t x, uint16_t y) {
    return onTouchEvent(event, x, y);
}
}  // namespace

Binder::~Binder() {
    unbind();
}

bool Binder::bind(MessageSink* noticeSink, const std::string& fileName) {
    if (!library_.load(fileName)) return false;
    api_ = withDeferredSends(library_.api());
    records.stampAll();
    // A library that does not know the stamped size leaves the table empty.
    callEntry(api().SetupParameterFunctionPointer, &records.parameterFunctions);
    noticeSink_ = noticeSink;
    if (api().RegisterNotify) {
        noticeWindow_.context = this;
        noticeWindow_.deliver = &Binder::deliverNotice;
        noticesRegistered_ = true;
        api().RegisterNotify(&noticeWindow_, notifyHandles);
    }
    return true;
}

bool Binder::installTouchCallback() {
    return loaded() && callEntry(api().RegisterTouchNotify, &touchCallback) != 0;
}

void Binder::deliverNotice(void* context, int event, const void* header) {
    auto* self = static_cast<Binder*>(context);
    MessageSink* sink = self->noticeSink_;
    if (!sink) return;
    // The header lives only for this call; the window may handle the notice later.
    auto copy = std::make_shared<const std::vector<uint8_t>>(binding::copyNoticeHeader(header));
    if (copy->empty()) return;
    sink->sendMessageHolding(kMsgDeviceChange, static_cast<WParam>(static_cast<unsigned>(event)),
                             reinterpret_cast<LParam>(copy->data()), copy);
}

void Binder::unbind() {
    if (!loaded()) return;
    // Releasing the library ends whatever of its threads still runs.
    DeferredSends scope;
    if (api().UnRegisterTouchNotify) api().UnRegisterTouchNotify();
    if (noticesRegistered_ && api().UnRegisterNotify) api().UnRegisterNotify(notifyHandles);
    noticesRegistered_ = false;
    binding::closeDevice(api(), device);
    noticeSink_ = nullptr;
    library_.unload();
    api_ = {};
}

}  // namespace kv::shell
