// General information of controllers without the item protocol: a fixed group set, less
// water and anti-noise where the controller lacks them.
#include "kv_standard.h"
#include "parameters/controller_reads.h"
#include "parameters/group_codec.h"

namespace kv::params::earlier {

namespace {
constexpr uint16_t kEarlierGroups = 0x01CF;  // groups 0, 1, 2, 3, 6, 7, 8
}

bool hasGroup(int group) {
    return group >= 0 && group < 16 && (kEarlierGroups >> group & 1);
}

bool getGeneralInfo(RecordBytes& rec, DeviceSlot& slot) {
    uint16_t groupMask = kEarlierGroups;
    if (!(slot.featureFlags[0] & 0x08)) groupMask &= ~(1u << KV_GROUP_WATER);
    Reply4 reply;
    if (!readEarlierItem(1, 0, reply) || reply.r2() != 0x55)
        groupMask &= ~(1u << KV_GROUP_ANTI_NOISE);
    rec.set16(offsetof(KVGeneralInfo, groupMask), groupMask);
    rec.set8(offsetof(KVGeneralInfo, versionMajor), 0);
    rec.set8(offsetof(KVGeneralInfo, versionMinor), 0);
    rec.set8(offsetof(KVGeneralInfo, supportedMajor), 0);
    rec.set8(offsetof(KVGeneralInfo, info18a), 0);
    rec.set8(offsetof(KVGeneralInfo, info18b), 0);
    return true;
}

}  // namespace kv::params::earlier
