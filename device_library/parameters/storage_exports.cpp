// The storage exports: every one fails for unknown handles and Lyra and Vega devices.
#include "kv_standard.h"
#include "parameters/group_dispatch.h"
#include "parameters/storage.h"

namespace storage = kv::params::storage;
using kv::params::selectStandardDevice;

extern "C" {

// Selection runs first, so a failed one sends nothing, and the bool result reaches the caller as 1
// or 0. The other exports here follow the same pattern. Any nonzero value of on takes the lock.
KV_API int ParameterUpdateLock(KVHandle device, int on) {
    return selectStandardDevice(device) && storage::updateLock(on != 0);
}
// status may be null; the flush is then still sent and only the status is dropped.
KV_API int FlushParameter(KVHandle device, uint8_t* status) {
    return selectStandardDevice(device) && storage::flush(status);
}
KV_API int ReloadAllDefaultParameter(KVHandle device) {
    return selectStandardDevice(device) && storage::reloadAllDefaults();
}
KV_API int ReloadDefaultParameter(KVHandle device) {
    return selectStandardDevice(device) && storage::reloadDefaults();
}
KV_API int ReloadFlushParameter(KVHandle device) {
    return selectStandardDevice(device) && storage::reloadStored();
}
// Returns 0 without sending anything when the selected device does not use the item protocol.
KV_API int CalibrationPreSetup(KVHandle device) {
    return selectStandardDevice(device) && storage::calibrationPreSetup();
}
KV_API int ActivateCalibrationParameter(KVHandle device) {
    return selectStandardDevice(device) && storage::activateCalibration();
}
KV_API int UseAllSensorDriver(KVHandle device, int value) {
    // The slot is kept here because its parameterVersion decides whether the command is allowed; a
    // null slot returns 0 before it is read.
    const kv::DeviceSlot* slot = selectStandardDevice(device);
    return slot && storage::useAllSensorDriver(value, slot->parameterVersion);
}
KV_API int SwitchEventHalt(KVHandle device, int on) {
    return selectStandardDevice(device) && storage::switchEventHalt(on != 0);
}
// With a null state the query is still sent, and the result only tells whether it succeeded.
KV_API int GetEventHalt(KVHandle device, uint8_t* state) {
    return selectStandardDevice(device) && storage::getEventHalt(state);
}
KV_API int ClearEventHalt(KVHandle device) {
    return selectStandardDevice(device) && storage::clearEventHalt();
}

}  // extern "C"
