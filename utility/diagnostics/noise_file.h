// The noise level file: in the CSV folder's "Noise Level" folder, named after the model,
// batch 1, the date and a number that grows until the name is free (_00, _01, ...): the
// log header, the three summaries, every node's sigma and the grade marks of the mutual
// nodes.
#pragma once

#include <ctime>
#include <string>

#include "diagnostics/log_header.h"
#include "diagnostics/noise_stats.h"
#include "diagnostics/result_files.h"

namespace kv::diag {

struct BatchRecord;

inline constexpr const char* kNoiseFunction = "Noise Level";
inline constexpr const char* kNoiseFolder = "Noise Level";

std::string noiseText(const LogHeaderInfo& header, const NoiseSamples& s);

// "_" + batch 1 + "_%m%d" of the date + "_STDEV".
std::string noiseStem(const BatchRecord& batch, const std::tm& date);

// The file name for number k: stem + "_%02d".
std::string noiseName(const std::string& stem, int k);

// Writes folder + model + the first free numbered name + ".csv".
WriteResult writeNoiseFile(const std::string& folder, const std::string& model,
                           const std::string& stem, const std::string& content);

}  // namespace kv::diag
