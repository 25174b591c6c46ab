// The line engineer's questions over the stored rows: how many units, how many passed the
// first time and in the end (a unit tested again counts once), which checks fail most,
// which rows, columns and nodes, and the same per station and per firmware.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "results/store.h"

namespace kv::results {

struct Yield {
    int units = 0;
    int runs = 0;
    int firstPassed = 0;  // units whose first run passed
    int finalPassed = 0;  // units whose last run passed
    double firstPassYield() const { return units ? double(firstPassed) / units : 0; }
    double finalYield() const { return units ? double(finalPassed) / units : 0; }
    bool operator==(const Yield&) const = default;
};

template <typename Key>
using Counts = std::vector<std::pair<Key, int>>;  // most first, then by key

struct YieldPoint {
    std::time_t start = 0;  // the bucket's beginning
    int runs = 0, passed = 0;
};

struct Summary {
    Yield total;
    Counts<std::string> failures;  // the Pareto table: failed steps and checks, over all runs
    Counts<int> rows, columns;
    Counts<std::pair<int, int>> nodes;
    std::map<std::string, Yield> stations, firmware;
    // How often each node failed, for the heat map; the matrix of the most rows seen.
    int matrixRows = 0, matrixColumns = 0;
    std::vector<int> nodeCounts;
    std::vector<YieldPoint> overTime;
    int bucketSeconds = 0;
};

Yield yieldOf(const std::vector<UnitRow>& rows);
Summary summarize(const std::vector<UnitRow>& rows);

// limit: the entries of each count list shown.
std::string summaryText(const Summary& s, size_t limit = 10);
std::string summaryJson(const Summary& s, size_t limit = 10);

}  // namespace kv::results
