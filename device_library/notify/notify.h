// Touch notification as the rest of the library sees it.
#pragma once

#include "kv_notify.h"

namespace kv::notify {

// CloseDevice of a slot: its serial reader stops (and the slot is no longer a touch source).
void stopSlotReader(int slot);
// The slot got an open handle (registered, opened or reopened).
void slotOpened(int slot);
// Library unload: every reader stops and the registration is forgotten.
void shutdown();

// --- the exports
int registerTouchNotify(KVTouchCallback basic, KVTouchCallbackEx extended);
int unregisterTouchNotify();
int createComPortTouchNotify();
int closeComPortTouchNotify();
int headCount(int set, int* value);
int touchHead(int index, uint8_t* status);
void debugSwitch(int on, int value);

}  // namespace kv::notify
