// The panel record's pin counts and line counts from the panel geometry pages (E5), for
// controllers that keep them there.
#pragma once

#include "parameters/controller_reads.h"
#include "parameters/record_bytes.h"

namespace kv::params {

// Page 0: the sensor and driver line counts as two 16-bit values.
void storeLineWords(RecordBytes& rec, const Reply4& page0);
// Pages 1 and 0, and page 2 when a slave exists. withSlaveDriverPins: page 2 r2 also gives
// the slave's driver pins (offset 62).
bool readPinPages(RecordBytes& rec, bool withSlaveDriverPins);

}  // namespace kv::params
