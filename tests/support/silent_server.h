// A server on the loopback address that takes connections and never answers, as a line's
// database server on a hung machine does. Closing it resets the connections still waiting.
#pragma once

#include <string>

namespace kvtest {

class SilentServer {
  public:
    SilentServer();
    ~SilentServer() { close(); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool listening() const { return fd_ >= 0; }
    int port() const { return port_; }
    // "postgresql://USER@127.0.0.1:PORT/results" plus any query.
    std::string url(const std::string& user, const std::string& query = "") const;
    void close();

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace kvtest
