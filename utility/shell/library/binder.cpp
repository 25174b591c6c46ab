#include "binder.h"

#include "library/touch_events.h"

namespace kv::shell {
namespace {

// The parameter function table and the touch exports come with their own headers; until a
// library header declares them these steps do nothing.
template <class Api, class Records>
void setupParameterTable(const Api& api, Records& records) {
    if constexpr (requires { api.SetupParameterFunctionPointer(&records.parameterFunctions); }) {
        if (api.SetupParameterFunctionPointer)
            api.SetupParameterFunctionPointer(&records.parameterFunctions);
    }
}

// Adapts onTouchEvent to whatever callback type the library's registration takes.
template <class Callback>
struct TouchAdapter;
template <class R, class... A>
struct TouchAdapter<R (*)(A...)> {
    static R call(A... args) {
        static_assert(sizeof...(A) == 3, "event, x, y");
        const int values[] = {static_cast<int>(args)...};
        onTouchEvent(values[0], values[1], values[2]);
        if constexpr (!std::is_void_v<R>) return R(1);
    }
};

template <class Register>
struct FirstArgument;
template <class R, class C, class... A>
struct FirstArgument<R (*)(C, A...)> {
    using type = C;
};

template <class Api>
bool registerTouch(const Api& api) {
    if constexpr (requires { api.RegisterTouchNotify; }) {
        if (!api.RegisterTouchNotify) return false;
        using Callback = typename FirstArgument<decltype(api.RegisterTouchNotify)>::type;
        return api.RegisterTouchNotify(&TouchAdapter<Callback>::call) != 0;
    } else {
        return false;
    }
}

template <class Api>
void unregisterTouch(const Api& api) {
    if constexpr (requires { api.UnRegisterTouchNotify; }) {
        if (api.UnRegisterTouchNotify) api.UnRegisterTouchNotify();
    }
}

}  // namespace

Binder::~Binder() { unbind(); }

bool Binder::bind(MessageSink* noticeSink, const std::string& fileName) {
    if (!library_.load(fileName)) return false;
    records.stampAll();
    setupParameterTable(api(), records);
    noticeSink_ = noticeSink;
    if (api().RegisterNotify) {
        noticeWindow_.context = this;
        noticeWindow_.deliver = &Binder::deliverNotice;
        noticesRegistered_ = true;
        api().RegisterNotify(&noticeWindow_, notifyHandles);
    }
    return true;
}

bool Binder::installTouchCallback() { return loaded() && registerTouch(api()); }

void Binder::deliverNotice(void* context, int event, const void* header) {
    auto* self = static_cast<Binder*>(context);
    if (MessageSink* sink = self->noticeSink_)
        sink->sendMessage(kMsgDeviceChange, static_cast<WParam>(static_cast<unsigned>(event)),
                          reinterpret_cast<LParam>(header));
}

void Binder::unbind() {
    if (!loaded()) return;
    unregisterTouch(api());
    if (noticesRegistered_ && api().UnRegisterNotify) api().UnRegisterNotify(notifyHandles);
    noticesRegistered_ = false;
    if (device != KV_NO_DEVICE) callEntry(api().CloseDevice, device);
    device = KV_NO_DEVICE;
    noticeSink_ = nullptr;
    library_.unload();
}

}  // namespace kv::shell
