// The connected controller as every engine reaches it: the library's entries, the one
// device handle, what detection learnt, and the records the library fills. The program
// builds one for the whole run (the shell's context, qtx's context) and passes it by
// reference; an engine that reopens the controller writes straight into it, so that the
// program's windows see the same device as the engine.
#pragma once

#include "binding/detect.h"
#include "common/record_stamp.h"
#include "parameters/parameter_records.h"

namespace kv::binding {

struct DeviceAccess {
    const EntryPoints& api;
    KVHandle& handle;  // -1 = no device; set to -1 by whoever closes the device
    DeviceFacts& facts;
    KVFirmwareInfo& info;
    params::ParameterState& parameters;
    KVRawArray& rawArray;
    KVDebug& debugRecord;
    KVParameterFunctionTable& table;  // filled by SetupParameterFunctionPointer
};

// All a program without a binding of its own keeps about the controller (qtx, the tests):
// what detection learnt, the handle, and the records the library fills, stamped with their
// sizes.
struct DeviceHoldings : DeviceFacts {
    KVHandle handle = KV_NO_DEVICE;
    KVFirmwareInfo info{};
    params::ParameterState parameters;
    KVRawArray rawArray = stampedRecord<KVRawArray>();
    KVDebug debugRecord = stampedRecord<KVDebug>();
    KVParameterFunctionTable table = stampedRecord<KVParameterFunctionTable>();

    DeviceAccess access(const EntryPoints& api) {
        return {api, handle, *this, info, parameters, rawArray, debugRecord, table};
    }
};

// Detection, reading and closing on the device the access reaches.
inline bool detectDevice(const DeviceAccess& d, const SleepMs& sleepMs) {
    return detectDevice(d.api, d.handle, d.facts, sleepMs);
}
inline bool readDevice(const DeviceAccess& d) {
    return readDevice(d.api, d.handle, d.facts.versions, d.info);
}
inline void deriveFlags(const DeviceAccess& d) {
    deriveFlags(d.facts, d.info);
}
inline void closeDevice(const DeviceAccess& d) {
    closeDevice(d.api, d.handle);
}

}  // namespace kv::binding
