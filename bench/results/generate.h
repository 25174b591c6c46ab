// A production line's records in bulk: batches of 10 000 units over 16 stations and three
// firmware versions, one unit in ten tested again, the failing units with their checks,
// rows, columns and nodes (row 8 and column 3 weak).
#pragma once

#include <string>

#include "results/store.h"

namespace kvbench {

inline constexpr int kUnitsPerBatch = 10000;

// The name of batch n ("B0000", "B0001", ...).
std::string batchName(int n);

// Stores count records into the store; false with the reason.
bool generateRecords(kv::results::ResultStore& store, long count, std::string& error);

}  // namespace kvbench
