// The embedded store: one SQLite file in write-ahead-log mode, so that several programs on
// one machine write at once; a writer that finds the file locked waits a bounded time.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "results/sql_connection.h"

namespace kv::results {
namespace {

constexpr int kBusyTimeoutMs = 5000;

class SqliteConnection final : public SqlConnection {
  public:
    explicit SqliteConnection(std::string path) : path_(std::move(path)) {}
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    bool ready(std::string& error) override {
        if (db_) return true;
        const auto folder = std::filesystem::path(path_).parent_path();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(
            path_.c_str(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            error = path_ + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            return false;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        db_ = db;
        if (!exec("PRAGMA journal_mode=WAL", {}, nullptr, nullptr, error) ||
            !exec("PRAGMA synchronous=NORMAL", {}, nullptr, nullptr, error)) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        return true;
    }

    // Outside a transaction a statement that found the file locked is tried again until the
    // busy time-out has passed: the busy handler does not cover every lock (a connection that
    // meets the file while another turns it to write-ahead-log mode, or recovers its log, is
    // told at once).
    bool exec(const std::string& sql, const std::vector<SqlParam>& params, SqlRows* rows,
              int64_t* changed, std::string& error) override {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        for (;;) {
            const bool outside = sqlite3_get_autocommit(db_) != 0;
            std::string reason;  // only the last try's, so that a try that went through says none
            const int rc = once(sql, params, rows, changed, reason);
            if (rc == SQLITE_OK) return true;
            if (!outside || (rc & 0xFF) != SQLITE_BUSY ||
                std::chrono::steady_clock::now() >= until) {
                error = reason;
                return false;
            }
            if (rows) rows->clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const char* beginWrite() const override { return "BEGIN IMMEDIATE"; }
    const char* schemaLock() const override { return ""; }
    std::string name() const override { return path_; }

  private:
    // One try of a statement: SQLITE_OK, or the code that stopped it (the reason in error).
    int once(const std::string& sql, const std::vector<SqlParam>& params, SqlRows* rows,
             int64_t* changed, std::string& error) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) !=
            SQLITE_OK)
            return fail(st, error);
        for (size_t i = 0; i < params.size(); ++i) {
            const int at = sqlite3_bind_parameter_index(st, ("$" + std::to_string(i + 1)).c_str());
            if (at == 0) continue;
            const int rc = std::holds_alternative<int64_t>(params[i])
                               ? sqlite3_bind_int64(st, at, std::get<int64_t>(params[i]))
                               : sqlite3_bind_text(st, at, std::get<std::string>(params[i]).c_str(),
                                                   -1, SQLITE_TRANSIENT);
            if (rc != SQLITE_OK) return fail(st, error);
        }
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return fail(st, error);
            if (!rows) continue;
            auto& row = rows->emplace_back();
            const int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                const auto* text = sqlite3_column_text(st, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        if (changed) *changed = sqlite3_changes(db_);
        sqlite3_finalize(st);
        return SQLITE_OK;
    }

    int fail(sqlite3_stmt* st, std::string& error) {
        const int rc = sqlite3_extended_errcode(db_);
        error = path_ + ": " + sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> sqliteConnection(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

}  // namespace kv::results
