// The table, its migrations and its statements, the same for both engines.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "results/sql_connection.h"
#include "results/store.h"

namespace kv::results {
namespace {

// Migration k brings the schema from version k to k + 1. Never change one that shipped:
// add the next.
const std::vector<std::vector<const char*>> kMigrations = {
    {"CREATE TABLE unit_records ("
     " run_id TEXT PRIMARY KEY,"
     " unit_id TEXT NOT NULL,"
     " start_time BIGINT NOT NULL,"
     " end_time BIGINT NOT NULL,"
     " host TEXT NOT NULL,"
     " program_version TEXT NOT NULL,"
     " model TEXT NOT NULL,"
     " firmware TEXT NOT NULL,"
     " batch TEXT NOT NULL,"
     " passed INTEGER NOT NULL,"
     " failures TEXT NOT NULL,"
     " failed_nodes TEXT NOT NULL,"
     " failed_rows TEXT NOT NULL,"
     " failed_columns TEXT NOT NULL,"
     " matrix_rows INTEGER NOT NULL,"
     " matrix_columns INTEGER NOT NULL,"
     " record TEXT NOT NULL)",
     "CREATE INDEX unit_records_batch ON unit_records (batch, start_time)",
     "CREATE INDEX unit_records_time ON unit_records (start_time)",
     "CREATE INDEX unit_records_host ON unit_records (host, start_time)"},
};
// Ties the constant to the length of the list above: open() takes kMigrations[v] for each v below
// the constant, so raising it without adding an entry would read past the end.
static_assert(kStoreSchemaVersion == 1, "a new schema version needs its migration");

// The placeholders follow the order of the parameters in put(), so a new column must be added in
// both places. A run_id already stored is passed over without an error and counts as no row
// changed, which lets the same journal records be sent again.
constexpr const char* kInsert =
    "INSERT INTO unit_records (run_id, unit_id, start_time, end_time, host, program_version,"
    " model, firmware, batch, passed, failures, failed_nodes, failed_rows, failed_columns,"
    " matrix_rows, matrix_columns, record)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17)"
    " ON CONFLICT (run_id) DO NOTHING";

// The list column separates with commas: a comma inside a name becomes a semicolon.
std::string joined(const std::vector<std::string>& items) {
    // Each item is a copy, so the replacement leaves the caller's names alone: {"a,b", "c"} gives
    // "a;b,c".
    std::string out;
    for (auto item : items) {
        std::replace(item.begin(), item.end(), ',', ';');
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}
// Reverses joined(), except that a semicolon made from a comma stays one. Empty text gives an
// empty list.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}
std::string numbersText(const std::vector<int>& values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}
// Reads the blank-separated form of numbersText(), such as "3 7 12", and stops at the first piece
// that is not a number.
std::vector<int> numbersOf(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (int v; in >> v;) out.push_back(v);
    return out;
}
// Writes row:column pairs with blanks between them: (2,5) and (10,0) give "2:5 10:0".
std::string nodesText(const std::vector<std::pair<int, int>>& nodes) {
    std::string out;
    for (const auto& [r, c] : nodes)
        out += (out.empty() ? "" : " ") + std::to_string(r) + ":" + std::to_string(c);
    return out;
}
std::vector<std::pair<int, int>> nodesOf(const std::string& text) {
    std::vector<std::pair<int, int>> out;
    std::stringstream in(text);
    for (std::string item; in >> item;) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) continue;
        // atoi stops at the colon, so the row can be read from the start of the whole item and the
        // column from just after the colon.
        out.emplace_back(std::atoi(item.c_str()), std::atoi(item.c_str() + colon + 1));
    }
    return out;
}

// Runs the same statements over whichever connection it is given and owns that connection. Both
// public operations go through open() first, so callers need neither connect nor prepare the
// schema.
class SqlStore final : public ResultStore {
  public:
    explicit SqlStore(std::unique_ptr<SqlConnection> c) : db_(std::move(c)) {}

    // Stores the records in one transaction: either all of them are in the store afterwards or
    // none of this call is. Records already there are not an error but are not counted in added,
    // which has a meaning only when the result is true.
    bool put(const std::vector<UnitRecord>& records, int& added, std::string& error) override {
        added = 0;
        if (!open(error)) return false;
        // No rollback here: when this statement fails, no transaction was opened.
        if (!exec(db_->beginWrite(), {}, error)) return false;
        for (const auto& r : records) {
            int64_t changed = 0;
            const UnitRow u = rowOf(r);
            // The first entry is $1 and the last $17. Numbers are made int64_t to match the
            // integer alternative of SqlParam, and passed is written as 1 or 0, which rows()
            // compares as text. The full record line goes in beside the columns taken from it.
            const std::vector<SqlParam> params = {r.runId,
                                                  u.unitId,
                                                  static_cast<int64_t>(u.start),
                                                  static_cast<int64_t>(r.endTime),
                                                  u.host,
                                                  r.programVersion,
                                                  r.model,
                                                  u.firmware,
                                                  r.batch,
                                                  int64_t{u.passed ? 1 : 0},
                                                  joined(u.failures),
                                                  nodesText(u.nodes),
                                                  numbersText(u.failedRows),
                                                  numbersText(u.failedColumns),
                                                  int64_t{u.matrixRows},
                                                  int64_t{u.matrixColumns},
                                                  recordLine(r)};
            if (!db_->exec(kInsert, params, nullptr, &changed, error)) return rollback();
            added += static_cast<int>(changed);
        }
        if (!exec("COMMIT", {}, error)) return rollback();
        return true;
    }

    // Replaces what out held. With no filter set it returns the whole table.
    bool rows(const Filter& f, std::vector<UnitRow>& out, std::string& error) override {
        out.clear();
        if (!open(error)) return false;
        // The clauses are fixed texts; what the user gave is only ever a bound parameter.
        std::string sql =
            "SELECT unit_id, start_time, host, firmware, passed, failures, failed_nodes,"
            " failed_rows, failed_columns, matrix_rows, matrix_columns FROM unit_records";
        std::vector<SqlParam> params;
        auto clause = [&](const char* column, const char* op, SqlParam value) {
            // The value is added first, so the size of the list is already its placeholder number.
            // A batch and a start time give " WHERE batch = $1 AND start_time >= $2".
            params.push_back(std::move(value));
            sql += (params.size() == 1 ? " WHERE " : " AND ") + std::string(column) + op + "$" +
                   std::to_string(params.size());
        };
        if (f.batch) clause("batch", " = ", *f.batch);
        if (f.station) clause("host", " = ", *f.station);
        if (f.since) clause("start_time", " >= ", static_cast<int64_t>(*f.since));
        // The run_id settles the order of records with the same start time, so repeated reads
        // agree.
        sql += " ORDER BY start_time, run_id";
        SqlRows rows;
        if (!db_->exec(sql, params, &rows, nullptr, error)) return false;
        out.reserve(rows.size());
        for (const auto& r : rows) {
            UnitRow u;
            // The indexes follow the column order of the SELECT above; a column put in the middle
            // there shifts all those after it.
            u.unitId = r[0];
            u.start = std::atoll(r[1].c_str());
            u.host = r[2];
            u.firmware = r[3];
            u.passed = r[4] == "1";
            u.failures = split(r[5]);
            u.nodes = nodesOf(r[6]);
            u.failedRows = numbersOf(r[7]);
            u.failedColumns = numbersOf(r[8]);
            u.matrixRows = std::atoi(r[9].c_str());
            u.matrixColumns = std::atoi(r[10].c_str());
            out.push_back(std::move(u));
        }
        return true;
    }

    std::string name() const override { return db_->name(); }

  private:
    bool exec(const std::string& sql, const std::vector<SqlParam>& params, std::string& error) {
        return db_->exec(sql, params, nullptr, nullptr, error);
    }
    // The outcome of the ROLLBACK is dropped so that error keeps the reason for the first failure.
    // Returning false lets callers leave with it in one statement.
    bool rollback() {
        std::string ignored;
        exec("ROLLBACK", {}, ignored);
        return false;
    }

    // Connects and brings the schema up to date, once per connection.
    bool open(std::string& error) {
        if (!db_->ready(error)) {
            // After a failed connect the schema counts as unchecked, so the next connection goes
            // through the steps below again.
            migrated_ = false;
            return false;
        }
        if (migrated_) return true;
        // The version is read only inside the write transaction and after the lock. Two programs
        // opening a new store at once therefore take turns, and the second finds the tables made
        // already.
        if (!exec(db_->beginWrite(), {}, error)) return false;
        if (*db_->schemaLock() && !exec(db_->schemaLock(), {}, error)) return rollback();
        if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {},
                  error))
            return rollback();
        SqlRows rows;
        if (!db_->exec("SELECT version FROM schema_version", {}, &rows, nullptr, error))
            return rollback();
        // A store without a version row is at version 0 and gets every migration; one at version 1
        // gets none, as the loop below then has nothing to do.
        const int version = rows.empty() ? 0 : std::atoi(rows[0][0].c_str());
        if (version > kStoreSchemaVersion) {
            // A newer store is left as it was and refused for reading as well as writing, since
            // its columns may not be those the statements here name.
            rollback();
            error = "the store's schema (version " + std::to_string(version) +
                    ") is newer than this program's (" + std::to_string(kStoreSchemaVersion) + ")";
            return false;
        }
        for (int v = version; v < kStoreSchemaVersion; ++v)
            for (const char* statement : kMigrations[v])
                if (!exec(statement, {}, error)) {
                    error = "schema version " + std::to_string(v + 1) + ": " + error;
                    return rollback();
                }
        // The first migration inserts the row and later ones update it, so the table keeps a
        // single version.
        if (version != kStoreSchemaVersion) {
            const char* set = rows.empty() ? "INSERT INTO schema_version (version) VALUES ($1)"
                                           : "UPDATE schema_version SET version = $1";
            if (!exec(set, {int64_t{kStoreSchemaVersion}}, error)) return rollback();
        }
        // The schema changes and the new version number are committed together, so an interrupted
        // migration leaves the store at its former version. Only after that is the check marked as
        // done.
        if (!exec("COMMIT", {}, error)) return rollback();
        migrated_ = true;
        return true;
    }

    std::unique_ptr<SqlConnection> db_;
    bool migrated_ = false;
};

}  // namespace

// The one place where a record is reduced to the columns used for summaries. put() writes its
// columns from this row, so rows() gives back the same fields.
UnitRow rowOf(const UnitRecord& r) {
    UnitRow u;
    u.unitId = unitKey(r);
    u.start = r.time;
    u.host = r.host;
    u.firmware = r.firmware();
    u.passed = r.passed;
    u.failures = r.failures();
    u.nodes = r.openShort.nodes;
    u.failedRows = r.openShort.failedRows;
    u.failedColumns = r.openShort.failedColumns;
    u.matrixRows = r.openShort.rows;
    u.matrixColumns = r.openShort.columns;
    return u;
}

// Searching backwards from position 0 tests the start of the text only. The match is
// case-sensitive, and whatever does not match is taken as the path of an SQLite file.
bool isServerLocation(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

// Runs no statement: the schema is checked at the first put() or rows(), so a store returned here
// may still fail then. Only an empty location gives nullptr with a reason.
std::unique_ptr<ResultStore> openStore(const std::string& location, std::string& error) {
    if (location.empty()) {
        error = "no results store is set";
        return nullptr;
    }
    auto connection =
        isServerLocation(location) ? serverConnection(location) : sqliteConnection(location);
    return std::make_unique<SqlStore>(std::move(connection));
}

}  // namespace kv::results
