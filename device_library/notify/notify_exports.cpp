// The C exports of touch notification.
#include "kv_standard.h"
#include "notify/notify.h"

extern "C" {

// Forwards the C entry points straight to their counterparts in kv::notify, without checking
// arguments here. Both registration exports end in the same function, which gets null for the
// callback form that was not given.
KV_API int RegisterTouchNotify(KVTouchCallback callback) {
    return kv::notify::registerTouchNotify(callback, nullptr);
}

KV_API int RegisterTouchNotifyEx(KVTouchCallbackEx callback) {
    return kv::notify::registerTouchNotify(nullptr, callback);
}

KV_API int UnRegisterTouchNotify(void) {
    return kv::notify::unregisterTouchNotify();
}

KV_API int CreateComPortTouchNotify(void) {
    return kv::notify::createComPortTouchNotify();
}

KV_API int CloseComPortTouchNotify(void) {
    return kv::notify::closeComPortTouchNotify();
}

KV_API int GetHeadCnt(int set, int* value) {
    return kv::notify::headCount(set, value);
}

KV_API int GetTouchHead(int index, uint8_t* status) {
    return kv::notify::touchHead(index, status);
}

// debugSwitch returns nothing, so the result is a constant 1.
KV_API int DebugCallBackEn(int on, int value) {
    kv::notify::debugSwitch(on, value);
    return 1;
}

}  // extern "C"
