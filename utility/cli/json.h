// qtx prints its JSON with the shared writer.
#pragma once

#include "common/json.h"

namespace qtx {
using kv::hex;
using kv::Json;
using kv::quoted;
}  // namespace qtx
