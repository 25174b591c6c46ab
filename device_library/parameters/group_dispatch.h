// Which codec answers a group export: the item protocol, the earlier generation's
// registers, or none (the group does not exist on the controller).
#pragma once

#include "core/library_state.h"

namespace kv::params {

// Selects the device of h; false for an unknown handle and for Lyra and Vega devices,
// which have no parameter groups. Gives the device's slot.
DeviceSlot* selectStandardDevice(Handle h);

int getGeneralInfo(Handle h, void* record, uint32_t layoutSize);
int getGroup(int group, Handle h, int groupMask, void* record, uint32_t layoutSize);
int setGroup(int group, Handle h, void* record, uint32_t layoutSize);

}  // namespace kv::params
