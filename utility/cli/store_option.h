// --store URL of the commands that write or read unit records: a PostgreSQL URL or a
// SQLite file; without it, the program's setting or the embedded default.
#pragma once

#include <memory>

#include "command.h"
#include "results/store.h"

namespace qtx {

// The store the command line names; nullptr (after a message) when it cannot be opened.
std::unique_ptr<kv::results::ResultStore> storeOf(const Args& args);

}  // namespace qtx
