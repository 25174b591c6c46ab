// The entry-point table filled from the library linked into a test (kv_core), so that an
// engine runs against the in-process back end exactly as it runs against the loaded library.
#pragma once

#include "binding/entry_points.h"
#include "kv_standard.h"

namespace kvtest {

inline kv::binding::EntryPoints linkedEntryPoints() {
    kv::binding::EntryPoints e;
#define KV_LINK_ENTRY(name) e.name = &::name;
    KV_ENTRY_POINTS(KV_LINK_ENTRY)
#undef KV_LINK_ENTRY
    return e;
}

}  // namespace kvtest
