#include "binder.h"

#include "binding/detect.h"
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
    if (MessageSink* sink = self->noticeSink_)
        sink->sendMessage(kMsgDeviceChange, static_cast<WParam>(static_cast<unsigned>(event)),
                          reinterpret_cast<LParam>(header));
}

void Binder::unbind() {
    if (!loaded()) return;
    if (api().UnRegisterTouchNotify) api().UnRegisterTouchNotify();
    if (noticesRegistered_ && api().UnRegisterNotify) api().UnRegisterNotify(notifyHandles);
    noticesRegistered_ = false;
    binding::closeDevice(api(), device);
    noticeSink_ = nullptr;
    library_.unload();
}

}  // namespace kv::shell
