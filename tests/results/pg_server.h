// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, reached
// only on a Unix socket in that folder (no TCP), run as an unprivileged user when the test
// runs as root.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

class PgServer {
  public:
    PgServer();   // initdb and start; ok() says whether it worked
    ~PgServer();  // stop and remove the folder
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // postgresql:///postgres?host=FOLDER&user=kv
    std::string url() const;
    // A new database of that name; its URL, empty when it could not be made.
    std::string createDatabase(const std::string& name);
    bool stop();
    bool start();

  private:
    bool run(const std::string& program, const std::vector<std::string>& args);

    std::string bin_, dir_, error_;
    bool ok_ = false;
};

// The server of the test program (results_server_tests).
PgServer& testServer();

}  // namespace kvtest
