// The results store: every unit record in one table, on SQLite (one file, the embedded
// default) or on a line's PostgreSQL server. Both engines keep the same table layout; a
// record is stored once however often it is handed over (its run id is unique).
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/unit_record.h"

namespace kv::results {

// Which records a question is about; an empty field takes them all.
struct Filter {
    std::optional<std::string> batch;
    std::optional<std::time_t> since;
    std::optional<std::string> station;
};

// What the questions read of one record.
struct UnitRow {
    std::string unitId;  // the unit's identity (its run id when it has none of its own)
    std::time_t start = 0;
    std::string host;
    std::string firmware;
    bool passed = false;
    std::vector<std::string> failures;  // failed steps and open/short checks
    std::vector<std::pair<int, int>> nodes;
    std::vector<int> failedRows, failedColumns;
    int matrixRows = 0, matrixColumns = 0;
};

// What the store keeps of a record for the questions.
UnitRow rowOf(const UnitRecord& record);

class ResultStore {
  public:
    virtual ~ResultStore() = default;
    // Stores the records the store does not hold yet, all or none; added counts them.
    virtual bool put(const std::vector<UnitRecord>& records, int& added, std::string& error) = 0;
    // The rows the filter takes, oldest first.
    virtual bool rows(const Filter& filter, std::vector<UnitRow>& out, std::string& error) = 0;
    // The store as a user may read it: a password never shows.
    virtual std::string name() const = 0;
};

inline constexpr int kStoreSchemaVersion = 1;

// "postgresql://..." (or "postgres://...") is a server; anything else a SQLite file. The
// server is reached at the first question, so opening never waits for it.
std::unique_ptr<ResultStore> openStore(const std::string& location, std::string& error);

bool isServerLocation(const std::string& location);

// The embedded default: results.sqlite in the data folder.
std::string defaultStoreLocation();

// The store the program's setting names (Results/Store in the user's QTXUtility.conf, else in
// the machine's), or the embedded default. A setting that holds a password is not used: problem
// says why.
std::string configuredStoreLocation(std::string& problem);

// The location with any password replaced by "***".
std::string maskedLocation(const std::string& location);

// True when the location names a password itself (one that belongs in ~/.pgpass instead).
bool holdsPassword(const std::string& location);

}  // namespace kv::results
