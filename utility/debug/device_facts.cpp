#include "device_facts.h"

#include "touch_halt.h"

namespace kv::debug {

DeviceFacts readDeviceFacts(DebugDevice& dev, HaltState& halt) {
    const KVParameterFunctionTable& t = dev.table;
    restamp(dev.generalInfo);
    restamp(dev.hostInterface);
    restamp(dev.water);
    restamp(dev.misc);
    restamp(dev.debugRecord);
    call(t.GetParameterGeneralInfo, dev.device, &dev.generalInfo);
    const int groups = dev.generalInfo.groupMask;
    call(t.GetParameterHostInterface, dev.device, groups, &dev.hostInterface);
    call(t.GetParameterWater, dev.device, groups, &dev.water);
    call(t.GetParameterMisc, dev.device, groups, &dev.misc);

    restamp(dev.rawArray);
    call(dev.api.BuildRawArray, dev.device, &dev.rawArray);
    halt.eventHaltCopy.assign(cellCount(dev.rawArray), 0);

    DeviceFacts f;
    const uint8_t waterMode = byteAt(dev.water, 12);
    f.waterWarning = dwordAt(dev.water, 16) != 0 && (waterMode & 0x01) && !(waterMode & 0x10);
    f.notificationSwitch = dwordAt(dev.misc, 24) != 0 && byteAt(dev.misc, 20) == 0;

    call(t.GetParameterDebug, dev.device, groups, &dev.debugRecord);
    const bool supported = eventHaltSupported(dev.debugRecord);
    halt.available = supported && readEventHaltAvailable(dev);
    f.touchAndHalt = supported && f.notificationSwitch && dwordAt(dev.debugRecord, 100) != 0;
    return f;
}

}  // namespace kv::debug
