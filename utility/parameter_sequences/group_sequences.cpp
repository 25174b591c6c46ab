#include "parameter_sequences/group_sequences.h"

namespace kv::params {
namespace {

// An entry that was not filled counts as a failed call.
template <typename Record>
bool get(int (*fn)(KVHandle, int, Record*), KVHandle h, int mask, Record& record) {
    return fn && fn(h, mask, &record) == 1;
}
template <typename Record>
bool set(int (*fn)(KVHandle, Record*), KVHandle h, Record& record) {
    return fn && fn(h, &record) == 1;
}

bool getGroup(const KVParameterFunctionTable& t, KVHandle h, int mask, ParameterRecordSet& r,
              int group) {
    switch (group) {
        case 1:
            return get(t.GetParameterHostInterface, h, mask, r.hostInterface);
        case 2:
            return get(t.GetParameterPanel, h, mask, r.panel);
        case 3:
            return get(t.GetParameterFinger, h, mask, r.finger);
        case 4:
            return get(t.GetParameterPalm, h, mask, r.palm);
        case 5:
            return get(t.GetParameterBase, h, mask, r.base);
        case 6:
            return get(t.GetParameterWater, h, mask, r.water);
        case 7:
            return get(t.GetParameterAntiNoise, h, mask, r.antiNoise);
        case 8:
            return get(t.GetParameterCoordinate, h, mask, r.coordinate);
        case 9:
            return get(t.GetParameterPowerSaving, h, mask, r.powerSaving);
        case 10:
            return get(t.GetParameterNormalScan, h, mask, r.normalScan);
        case 11:
            return get(t.GetParameterAbnormalScan, h, mask, r.abnormalScan);
        case 12:
            return get(t.GetParameterMisc, h, mask, r.misc);
        case 13:
            return get(t.GetParameterDriveIC, h, mask, r.driveIC);
        default:
            return false;
    }
}

bool setGroup(const KVParameterFunctionTable& t, KVHandle h, ParameterRecordSet& r, int group) {
    switch (group) {
        case 1:
            return set(t.SetParameterHostInterface, h, r.hostInterface);
        case 2:
            return set(t.SetParameterPanel, h, r.panel);
        case 3:
            return set(t.SetParameterFinger, h, r.finger);
        case 4:
            return set(t.SetParameterPalm, h, r.palm);
        case 5:
            return set(t.SetParameterBase, h, r.base);
        case 6:
            return set(t.SetParameterWater, h, r.water);
        case 7:
            return set(t.SetParameterAntiNoise, h, r.antiNoise);
        case 8:
            return set(t.SetParameterCoordinate, h, r.coordinate);
        case 9:
            return set(t.SetParameterPowerSaving, h, r.powerSaving);
        case 10:
            return set(t.SetParameterNormalScan, h, r.normalScan);
        case 11:
            return set(t.SetParameterAbnormalScan, h, r.abnormalScan);
        case 12:
            return set(t.SetParameterMisc, h, r.misc);
        case 13:
            return set(t.SetParameterDriveIC, h, r.driveIC);
        default:
            return false;
    }
}

}  // namespace

bool ReadAllGroups(const binding::DeviceAccess& dev, Prompts& prompts) {
    if (dev.facts.lyra) return false;
    ParameterRecordSet& records = dev.parameters.records;
    auto& featureFlags = dev.parameters.featureFlags;
    const KVHandle h = dev.handle;
    if (!dev.api.GetFeatureFlag || dev.api.GetFeatureFlag(h, featureFlags.data()) != 1)
        return false;
    if (!dev.table.GetParameterGeneralInfo ||
        dev.table.GetParameterGeneralInfo(h, &records.general) != 1)
        return false;
    if (records.general.versionMajor > records.general.supportedMajor)
        prompts.showMessage(kParameterVersionText, kParameterVersionCaption, PromptIcon::Error);
    // Every Get runs whatever the mask says: the library sets each record's present from it.
    const int mask = records.general.groupMask;
    for (int g = 1; g < kGroupCount; ++g)
        if (!getGroup(dev.table, h, mask, records, g)) return false;
    return true;
}

int ApplyAllGroups(const binding::DeviceAccess& dev) {
    ParameterRecordSet& records = dev.parameters.records;
    const auto& t = dev.table;
    const KVHandle h = dev.handle;
    if (!t.ParameterUpdateLock || t.ParameterUpdateLock(h, 1) != 1) return kApplyUnlockFailed;
    for (int g = 1; g < kGroupCount; ++g)
        if (records.present(g) && !setGroup(t, h, records, g)) return kApplyWriteFailed;
    t.ParameterUpdateLock(h, 0);
    uint8_t status = 0;
    if (!t.FlushParameter || t.FlushParameter(h, &status) == 0) return kApplyFlushFailed;
    return kApplied;
}

}  // namespace kv::params
