// The parts of a unit record that the diagnostic tests and the connected controller give.
#pragma once

#include "binding/detect.h"
#include "diagnostics/noise_stats.h"
#include "diagnostics/open_short_checks.h"
#include "results/unit_record.h"

namespace kv::results {

// A record begun now for the controller connected: run id, station, controller identity and
// its versions (before and, until the run changes them, after).
UnitRecord beginRecord(const binding::DeviceFacts& facts, std::time_t now);

std::vector<std::string> versionTexts(const KVVersionRecordA& versions);

OpenShortRecord openShortRecord(const diag::CheckResults& results, const diag::FailMap& failMap,
                                const diag::Geometry& geometry);
NoiseRecord noiseRecord(const diag::NoiseSamples& samples);

// The station's host name.
std::string stationHost();

}  // namespace kv::results
