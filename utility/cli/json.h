// qtx prints its JSON with the shared writer.
#pragma once

#include "common/json.h"
#include "kv_standard.h"

namespace qtx {
using kv::hex;
using kv::Json;
using kv::quoted;

// A firmware's product and version as numbers, into the object being written: qtx info
// gives a controller's this way and params check a file's.
inline Json& firmwareNumbers(Json& j, const KVFirmwareInfo& fw) {
    return j.field("product", fw.product)
        .field("major", fw.major)
        .field("minor", fw.minor)
        .field("build", fw.build)
        .field("letter", fw.letter)
        .field("variant", fw.variant);
}
}  // namespace qtx
