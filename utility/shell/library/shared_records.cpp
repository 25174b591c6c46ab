/*
 * Runs clearRecord on each record named by the KV_SHARED_RECORDS list.
 */
#include "shared_records.h"

namespace kv::shell {

void SharedRecords::stampAll() {
#define KV_STAMP_RECORD(type, name) clearRecord(name);
    KV_SHARED_RECORDS(KV_STAMP_RECORD)
#undef KV_STAMP_RECORD
}

}  // namespace kv::shell
