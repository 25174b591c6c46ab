// A line's shared store on a PostgreSQL server, through libpq. The credentials come from
// where libpq looks for them (~/.pgpass, a service file, the PG* environment); no password
// is ever shown. Connecting and every statement are bounded in time, so that a station
// never waits long on a server that is away.
#include <libpq-fe.h>

#include <chrono>

#include "results/sql_connection.h"
#include "results/store.h"

namespace kv::results {
namespace {

constexpr const char* kConnectTimeoutS = "5";
constexpr const char* kStatementTimeout = "-c statement_timeout=10000";
// A server that let a connection attempt run into its time-out is not tried again for this
// long, so that a station does not wait on it at every unit (its records stay in the journal).
constexpr auto kHoldOff = std::chrono::seconds(30);
constexpr auto kSlowAttempt = std::chrono::seconds(1);
using Clock = std::chrono::steady_clock;

class ServerConnection final : public SqlConnection {
  public:
    explicit ServerConnection(std::string url) : url_(std::move(url)) {}
    ~ServerConnection() override { PQfinish(conn_); }

    bool ready(std::string& error) override {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
        PQfinish(conn_);
        conn_ = nullptr;
        const auto began = Clock::now();
        if (began < holdUntil_) {
            error =
                name() + ": the server did not answer in time at the last try; the next in " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(holdUntil_ - began).count() +
                    1) +
                " s";
            return false;
        }
        // What the location gives comes after our bounds, so that it may narrow them.
        const char* keys[] = {"connect_timeout", "options", "application_name", "dbname", nullptr};
        const char* values[] = {kConnectTimeoutS, kStatementTimeout, "qtx", url_.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            error = name() + ": " + (conn_ ? firstLine(PQerrorMessage(conn_)) : "out of memory");
            PQfinish(conn_);
            conn_ = nullptr;
            if (Clock::now() - began >= kSlowAttempt) holdUntil_ = Clock::now() + kHoldOff;
            return false;
        }
        // The server's notices ("already exists, skipping") are nothing a station must see.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        return true;
    }

    bool exec(const std::string& sql, const std::vector<SqlParam>& params, SqlRows* rows,
              int64_t* changed, std::string& error) override {
        if (!conn_) {
            error = name() + ": not connected";
            return false;
        }
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const auto& p : params)
            texts.push_back(std::holds_alternative<int64_t>(p)
                                ? std::to_string(std::get<int64_t>(p))
                                : std::get<std::string>(p));
        std::vector<const char*> values;
        for (const auto& t : texts) values.push_back(t.c_str());
        PGresult* res = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        const auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error =
                name() + ": " + firstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
            PQclear(res);
            return false;
        }
        if (rows) {
            const int n = PQntuples(res), m = PQnfields(res);
            for (int r = 0; r < n; ++r) {
                auto& row = rows->emplace_back();
                for (int c = 0; c < m; ++c) row.emplace_back(PQgetvalue(res, r, c));
            }
        }
        if (changed) *changed = std::atoll(PQcmdTuples(res));
        PQclear(res);
        return true;
    }

    const char* beginWrite() const override { return "BEGIN"; }
    const char* schemaLock() const override { return "SELECT pg_advisory_xact_lock(26261)"; }
    std::string name() const override { return maskedLocation(url_); }

  private:
    static std::string firstLine(const char* text) {
        std::string s = text ? text : "";
        const auto end = s.find('\n');
        return end == std::string::npos ? s : s.substr(0, end);
    }

    std::string url_;
    PGconn* conn_ = nullptr;
    Clock::time_point holdUntil_{};
};

}  // namespace

std::unique_ptr<SqlConnection> serverConnection(const std::string& url) {
    return std::make_unique<ServerConnection>(url);
}

}  // namespace kv::results
