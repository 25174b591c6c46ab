// The group codecs of both parameter generations. Each works on the current device, after
// the dispatch has selected it and (for Get) filled present and cleared the supported
// fields.
#pragma once

#include "core/library_state.h"
#include "kv_parameter_layout.hpp"
#include "parameters/record_bytes.h"

namespace kv::params {

struct GroupCall {
    RecordBytes& rec;
    const GroupLayout& layout;
    DeviceSlot& slot;

    uint8_t group() const { return uint8_t(layout.group); }
    int version() const { return slot.parameterVersion; }
};

// Collects the status bytes of a Set and stores them in the record however the Set ends.
class StatusBits {
  public:
    explicit StatusBits(RecordBytes& rec) : rec_(rec) { rec_.set8(kStatusOffset, 0); }
    ~StatusBits() { rec_.set8(kStatusOffset, bits); }
    StatusBits(const StatusBits&) = delete;
    StatusBits& operator=(const StatusBits&) = delete;
    uint8_t bits = 0;

  private:
    RecordBytes& rec_;
};

namespace current {
bool getGeneralInfo(RecordBytes& rec, DeviceSlot& slot);
bool get(GroupCall& call);
bool set(GroupCall& call);
bool getCoordinate(GroupCall& call, uint16_t mask);
bool setCoordinate(GroupCall& call, StatusBits& status);
}  // namespace current

namespace earlier {
bool getGeneralInfo(RecordBytes& rec, DeviceSlot& slot);
// False when the group does not exist in this generation (hasGroup).
bool hasGroup(int group);
bool get(GroupCall& call);
bool set(GroupCall& call);
}  // namespace earlier

}  // namespace kv::params
