// The raw parameter list exports.
#include "kv_standard.h"
#include "parameters/group_dispatch.h"
#include "parameters/parameter_list.h"

using kv::params::selectStandardDevice;

extern "C" {

// The null check comes first, so a null list returns 0 before any device is selected; read then
// works on the device just selected.
KV_API int GetParameterList(KVHandle device, KVParameterList* list) {
    return list && selectStandardDevice(device) && kv::params::list::read(*list);
}

KV_API int SetParameterList(KVHandle device, const KVParameterList* list) {
    return list && selectStandardDevice(device) && kv::params::list::write(*list);
}

}  // extern "C"
