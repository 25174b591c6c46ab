// The controller as the production sequence reaches it: the library's entries, the
// program's device handle, facts and firmware information, the parameter function table,
// the parameter state and the raw-array record.
#pragma once

#include "binding/detect.h"
#include "parameters/parameter_file_open.h"
#include "parameters/production_steps.h"

namespace kv::production {

struct SequenceDevice {
    const binding::EntryPoints& api;
    binding::DeviceLink link;
    const KVParameterFunctionTable& table;
    params::ParameterState& parameters;
    KVRawArray& rawArray;

    bool masterBoot() const { return link.facts.versions.masterBoot != 0; }
    bool lyra() const { return link.facts.lyra; }
};

}  // namespace kv::production
