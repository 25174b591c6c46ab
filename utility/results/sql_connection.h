// What the store needs of a database engine: statements with bound parameters, written
// with $1, $2 ... for both engines, and the engine's way into a write transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kv::results {

using SqlParam = std::variant<int64_t, std::string>;
using SqlRows = std::vector<std::vector<std::string>>;

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    // Connects when not connected; false with the reason.
    virtual bool ready(std::string& error) = 0;
    // One statement; rows (when asked for) as texts, changed the rows it wrote.
    virtual bool exec(const std::string& sql, const std::vector<SqlParam>& params, SqlRows* rows,
                      int64_t* changed, std::string& error) = 0;
    // The statement that opens a write transaction.
    virtual const char* beginWrite() const = 0;
    // A statement that makes schema changes wait for one another; empty when the write
    // transaction does that already.
    virtual const char* schemaLock() const = 0;
    virtual std::string name() const = 0;
};

std::unique_ptr<SqlConnection> sqliteConnection(const std::string& path);
std::unique_ptr<SqlConnection> serverConnection(const std::string& url);

}  // namespace kv::results
