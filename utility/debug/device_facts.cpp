/*
 * Reads the parameter groups and the raw-array geometry, then derives the facts for one refresh.
 * The general group comes first because its mask is an argument of every later group read.
 */
#include "device_facts.h"

#include "diagnostics/frame.h"
#include "touch_halt.h"

namespace kv::debug {

DeviceFacts readDeviceFacts(const binding::DeviceAccess& dev, HaltState& halt, bool groupsRead) {
    const KVParameterFunctionTable& t = dev.table;
    // Cleared even when groupsRead is true, because the debug group is read again below in either
    // case.
    clearRecord(dev.debugRecord);
    if (!groupsRead) {
        clearRecord(dev.parameters.records.general);
        clearRecord(dev.parameters.records.hostInterface);
        clearRecord(dev.parameters.records.water);
        clearRecord(dev.parameters.records.misc);
        callEntry(t.GetParameterGeneralInfo, dev.handle, &dev.parameters.records.general);
    }
    const int groups = dev.parameters.records.general.groupMask;
    if (!groupsRead) {
        callEntry(t.GetParameterHostInterface, dev.handle, groups,
                  &dev.parameters.records.hostInterface);
        callEntry(t.GetParameterWater, dev.handle, groups, &dev.parameters.records.water);
        callEntry(t.GetParameterMisc, dev.handle, groups, &dev.parameters.records.misc);
    }

    // The record is the program's one, built by the Diagnostic page too: rebuilding it frees
    // the arrays it points to, clearing it first would leave them to leak.
    callEntry(dev.api.BuildRawArray, dev.handle, &dev.rawArray);
    // Sized after the build, because the word count comes from the geometry just read. The old
    // copy is replaced by zeros.
    halt.eventHaltCopy.assign(diag::frameWords(dev.rawArray).size(), 0);

    DeviceFacts f;
    // Bit 0 must be set and bit 4 clear: 0x01 lets the warning through, 0x11 does not.
    const uint8_t waterMode = byteAt(dev.parameters.records.water, 12);
    f.waterWarning =
        dwordAt(dev.parameters.records.water, 16) != 0 && (waterMode & 0x01) && !(waterMode & 0x10);
    f.notificationSwitch = dwordAt(dev.parameters.records.misc, 24) != 0 &&
                           byteAt(dev.parameters.records.misc, 20) == 0;

    callEntry(t.GetParameterDebug, dev.handle, groups, &dev.debugRecord);
    const bool supported = eventHaltSupported(dev.debugRecord);
    // Without support the call is skipped, so halt.available becomes false without the controller
    // being asked.
    halt.available = supported && readEventHaltAvailable(dev);
    f.touchAndHalt = supported && f.notificationSwitch && dwordAt(dev.debugRecord, 100) != 0;
    return f;
}

}  // namespace kv::debug
