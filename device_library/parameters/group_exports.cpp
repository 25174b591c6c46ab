// The Get and Set exports of the parameter groups and the parameter function table.
#include "kv_standard.h"
#include "parameters/group_dispatch.h"

using kv::params::getGroup;
using kv::params::setGroup;

extern "C" {

// The size is that of the structure this library was built with, so the caller's memory must be at
// least that large. The same holds for the group records below.
KV_API int GetParameterGeneralInfo(KVHandle device, KVGeneralInfo* info) {
    return kv::params::getGeneralInfo(device, info, sizeof(KVGeneralInfo));
}

// Gives each group its Get and Set pair, which differ only in record type and group number. Set
// takes no group mask: the present field of the record and the supported fields of its items, both
// filled in by Get, steer what is written.
#define KV_GROUP_EXPORTS(Name, Record, group)                                  \
    KV_API int GetParameter##Name(KVHandle device, int groupMask, Record* r) { \
        return getGroup(group, device, groupMask, r, sizeof(Record));          \
    }                                                                          \
    KV_API int SetParameter##Name(KVHandle device, Record* r) {                \
        return setGroup(group, device, r, sizeof(Record));                     \
    }

// This line yields GetParameterHostInterface and SetParameterHostInterface. A new group needs a
// line here and, to be reachable through the function table, its own two entries there.
KV_GROUP_EXPORTS(HostInterface, KVHostInterface, KV_GROUP_HOST_INTERFACE)
KV_GROUP_EXPORTS(Panel, KVPanel, KV_GROUP_PANEL)
KV_GROUP_EXPORTS(Finger, KVFinger, KV_GROUP_FINGER)
KV_GROUP_EXPORTS(Palm, KVPalm, KV_GROUP_PALM)
KV_GROUP_EXPORTS(Base, KVBase, KV_GROUP_BASE)
KV_GROUP_EXPORTS(Water, KVWater, KV_GROUP_WATER)
KV_GROUP_EXPORTS(AntiNoise, KVAntiNoise, KV_GROUP_ANTI_NOISE)
KV_GROUP_EXPORTS(Coordinate, KVCoordinate, KV_GROUP_COORDINATE)
KV_GROUP_EXPORTS(PowerSaving, KVPowerSaving, KV_GROUP_POWER_SAVING)
KV_GROUP_EXPORTS(NormalScan, KVNormalScan, KV_GROUP_NORMAL_SCAN)
KV_GROUP_EXPORTS(AbnormalScan, KVAbnormalScan, KV_GROUP_ABNORMAL_SCAN)
KV_GROUP_EXPORTS(Misc, KVMisc, KV_GROUP_MISC)
KV_GROUP_EXPORTS(DriveIC, KVDriveIC, KV_GROUP_DRIVE_IC)
KV_GROUP_EXPORTS(Debug, KVDebug, KV_GROUP_DEBUG)

#undef KV_GROUP_EXPORTS

KV_API int SetupParameterFunctionPointer(KVParameterFunctionTable* t) {
    if (!t) return 0;
    const size_t size = t->size;
    // The caller fills in size before the call, and it must match one of three table sizes
    // exactly. With another size nothing is written and the result is 0.
    if (size != KV_PARAMETER_TABLE_SIZE_33 && size != KV_PARAMETER_TABLE_SIZE_37 &&
        size != KV_PARAMETER_TABLE_SIZE_38)
        return 0;
    // The 33 pointers from here to SetParameterDriveIC are written for each accepted table size.
    t->GetParameterGeneralInfo = GetParameterGeneralInfo;
    t->FlushParameter = FlushParameter;
    t->ReloadDefaultParameter = ReloadDefaultParameter;
    t->ReloadFlushParameter = ReloadFlushParameter;
    t->ParameterUpdateLock = ParameterUpdateLock;
    t->GetParameterHostInterface = GetParameterHostInterface;
    t->SetParameterHostInterface = SetParameterHostInterface;
    t->GetParameterPanel = GetParameterPanel;
    t->SetParameterPanel = SetParameterPanel;
    t->GetParameterFinger = GetParameterFinger;
    t->SetParameterFinger = SetParameterFinger;
    t->GetParameterPalm = GetParameterPalm;
    t->SetParameterPalm = SetParameterPalm;
    t->GetParameterBase = GetParameterBase;
    t->SetParameterBase = SetParameterBase;
    t->GetParameterWater = GetParameterWater;
    t->SetParameterWater = SetParameterWater;
    t->GetParameterAntiNoise = GetParameterAntiNoise;
    t->SetParameterAntiNoise = SetParameterAntiNoise;
    t->GetParameterCoordinate = GetParameterCoordinate;
    t->SetParameterCoordinate = SetParameterCoordinate;
    t->CalibrationPreSetup = CalibrationPreSetup;
    t->ActivateCalibrationParameter = ActivateCalibrationParameter;
    t->GetParameterPowerSaving = GetParameterPowerSaving;
    t->SetParameterPowerSaving = SetParameterPowerSaving;
    t->GetParameterNormalScan = GetParameterNormalScan;
    t->SetParameterNormalScan = SetParameterNormalScan;
    t->GetParameterAbnormalScan = GetParameterAbnormalScan;
    t->SetParameterAbnormalScan = SetParameterAbnormalScan;
    t->GetParameterMisc = GetParameterMisc;
    t->SetParameterMisc = SetParameterMisc;
    t->GetParameterDriveIC = GetParameterDriveIC;
    t->SetParameterDriveIC = SetParameterDriveIC;
    // The smallest table ends after its 33 pointers, so writing on would overrun the caller's
    // memory. The next four bring the count to 37.
    if (size == KV_PARAMETER_TABLE_SIZE_33) return 1;
    t->GetParameterDebug = GetParameterDebug;
    t->SetParameterDebug = SetParameterDebug;
    t->SwitchEventHalt = SwitchEventHalt;
    t->GetEventHalt = GetEventHalt;
    // ClearEventHalt is the 38th pointer and has room only in the largest table.
    if (size == KV_PARAMETER_TABLE_SIZE_37) return 1;
    t->ClearEventHalt = ClearEventHalt;
    return 1;
}

}  // extern "C"
