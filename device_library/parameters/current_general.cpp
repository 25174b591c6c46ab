// General information (group 0) over the item protocol.
#include "kv_standard.h"
#include "parameters/group_codec.h"
#include "parameters/item_protocol.h"
#include "transport/exchange.h"

namespace kv::params::current {

// Fills the general information record from group 0: the item mask, then items 16 to 18, and item
// 19 from parameter version 119 on. Item 16 must come before that test because it supplies the
// version. The first failed read returns false and leaves the fields already stored in place.
bool getGeneralInfo(RecordBytes& rec, DeviceSlot& slot) {
    uint16_t groupMask = 0;
    if (!readItemMask(0, groupMask)) return false;
    rec.set16(offsetof(KVGeneralInfo, groupMask), groupMask);

    if (!itemCommand(0, 16)) return false;
    rec.set8(offsetof(KVGeneralInfo, versionMajor), r(3));
    rec.set8(offsetof(KVGeneralInfo, versionMinor), r(4));
    rec.set8(offsetof(KVGeneralInfo, supportedMajor), 1);
    // Major 1 and minor 19 give 119.
    slot.parameterVersion = r(3) * 100 + r(4);

    if (!itemCommand(0, 17)) return false;
    rec.set8(offsetof(KVGeneralInfo, info17b), r(4));
    rec.set8(offsetof(KVGeneralInfo, info17a), r(3));

    if (!itemCommand(0, 18)) return false;
    rec.set8(offsetof(KVGeneralInfo, info18a), r(3));
    rec.set8(offsetof(KVGeneralInfo, info18b), r(4));

    // For lower versions the two info19 fields keep what the record held before.
    if (slot.parameterVersion >= 119) {
        if (!itemCommand(0, 19)) return false;
        rec.set8(offsetof(KVGeneralInfo, info19b), r(4));
        rec.set8(offsetof(KVGeneralInfo, info19a), r(3));
    }
    return true;
}

}  // namespace kv::params::current
