// The records of a simulated production station: unit i of station s, the same every time,
// with retests (a failed unit comes back as the next run), failing checks, rows, columns
// and nodes, two batches and two firmware versions.
#pragma once

#include <string>
#include <vector>

#include "results/store.h"
#include "results/unit_record.h"

namespace kvtest {

kv::results::UnitRecord stationRecord(int station, int i);

// Every record of the journals, oldest first as the store gives them back.
std::vector<kv::results::UnitRow> journalRows(const std::vector<std::string>& journals);

}  // namespace kvtest
