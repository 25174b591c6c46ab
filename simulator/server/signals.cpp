/*
 * Turns three signals into bytes on a non-blocking pipe, so that they are handled in the normal
 * flow of the loop.
 */
#include "signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kvsim::server {
namespace {

int writeEnd = -1;

// Does no more than write, which is allowed in a signal handler; with a full pipe the byte is
// dropped instead of blocking.
void onSignal(int number) {
    unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t n = ::write(writeEnd, &byte, 1);
}

}  // namespace

Signals::Signals() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGUSR1}) ::sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

Signals::~Signals() {
    for (int s : {SIGTERM, SIGINT, SIGUSR1}) std::signal(s, SIG_DFL);
    writeEnd = -1;
    for (int fd : pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

int Signals::take() {
    unsigned char byte = 0;
    return ::read(pipe_[0], &byte, 1) == 1 ? byte : 0;
}

}  // namespace kvsim::server
