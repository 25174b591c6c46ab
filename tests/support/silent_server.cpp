/*
 * Binds a loopback TCP socket to a port the kernel picks and listens without ever accepting, so a
 * client connects and then waits for a reply that never comes.
 */
#include "silent_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvtest {

SilentServer::SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    // The kernel completes the connections in the backlog: nobody ever accepts them.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        close();
        return;
    }
    port_ = ntohs(at.sin_port);
}

std::string SilentServer::url(const std::string& user, const std::string& query) const {
    return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/results" + query;
}

// Setting fd_ to -1 lets the destructor run after an explicit close or a failed set-up without
// closing the descriptor twice.
void SilentServer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace kvtest
