// The size-stamped records the program shares with the library beside the parameter
// state: each lives for the whole run and carries its own size in its first 32-bit field;
// pages read and write the other fields, never that one. The parameter groups are the
// parameter state's (ShellContext::parameters).
#pragma once

#include "common/record_stamp.h"
#include "kv_standard.h"

namespace kv::shell {

struct SharedRecords {
    KVFirmwareInfo firmware = stampedRecord<KVFirmwareInfo>();
    KVRawArray rawArray = stampedRecord<KVRawArray>();
    KVDebug debug = stampedRecord<KVDebug>();
    KVParameterFunctionTable parameterFunctions = stampedRecord<KVParameterFunctionTable>();

    // Zero-fills every record and writes its size into its first field.
    void stampAll() { *this = SharedRecords{}; }
};

}  // namespace kv::shell
