/*
 * Checks the arguments, selects the device and hands the record to the codec of its generation:
 * the item protocol or the earlier registers. The codecs work on the selected device's slot, so
 * selectStandardDevice must succeed before either is called. The get and set entry points answer 1
 * for success and 0 for failure.
 */
#include "parameters/group_dispatch.h"

#include "parameters/group_codec.h"
#include "parameters/item_protocol.h"
#include "transport/exchange.h"

namespace kv::params {

DeviceSlot* selectStandardDevice(Handle h) {
    if (!selectDevice(h) || state().current.seriesFlags != 0) return nullptr;
    return state().currentSlot();
}

int getGeneralInfo(Handle h, void* record, uint32_t layoutSize) {
    if (!record) return 0;
    DeviceSlot* slot = selectStandardDevice(h);
    if (!slot) return 0;
    RecordBytes rec(record, layoutSize);
    const bool ok = state().current.itemProtocol ? current::getGeneralInfo(rec, *slot)
                                                 : earlier::getGeneralInfo(rec, *slot);
    return ok ? 1 : 0;
}

int getGroup(int group, Handle h, int groupMask, void* record, uint32_t layoutSize) {
    const GroupLayout* layout = layoutOf(group);
    if (!record || !layout) return 0;
    DeviceSlot* slot = selectStandardDevice(h);
    if (!slot) return 0;
    RecordBytes rec(record, layoutSize);
    if (!rec.covers(0, kHeaderSize)) return 0;  // no room for present
    const bool itemProtocol = state().current.itemProtocol != 0;
    // An absent group is no error for Get: the zero mask makes beginGet clear present and the
    // supported fields, and the call returns 1 without a codec. setGroup returns 0 for the same
    // group.
    if (!itemProtocol && !earlier::hasGroup(group)) groupMask = 0;  // absent in this generation
    if (!beginGet(rec, *layout, groupMask)) return 1;
    GroupCall call{rec, *layout, *slot};
    return (itemProtocol ? current::get(call) : earlier::get(call)) ? 1 : 0;
}

int setGroup(int group, Handle h, void* record, uint32_t layoutSize) {
    const GroupLayout* layout = layoutOf(group);
    if (!record || !layout) return 0;
    RecordBytes rec(record, layoutSize);
    // Refused before any device is selected, since a record with present 0 holds no group to
    // write.
    if (rec.u32(kPresentOffset) == 0) return 0;
    DeviceSlot* slot = selectStandardDevice(h);
    if (!slot) return 0;
    const bool itemProtocol = state().current.itemProtocol != 0;
    if (!itemProtocol && !earlier::hasGroup(group)) return 0;
    GroupCall call{rec, *layout, *slot};
    return (itemProtocol ? current::set(call) : earlier::set(call)) ? 1 : 0;
}

}  // namespace kv::params
