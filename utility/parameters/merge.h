// Merging a parameter file into the controller's records, item by item.
#pragma once

#include "parameters/parameter_records.h"

namespace kv::params {

// The group mask becomes the AND of both; for every group present on both sides, every
// item supported on both sides takes the file's value. Limits, device values and every
// other field stay as read from the controller.
void MergeFileRecords(ParameterRecordSet& records, const ParameterRecordSet& fileRecords);

}  // namespace kv::params
