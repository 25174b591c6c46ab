#include "pty_server.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvsim::server {
namespace {

int rateOf(speed_t speed) {
    static const struct {
        speed_t speed;
        int rate;
    } rates[] = {{B0, 0},           {B300, 300},      {B600, 600},       {B1200, 1200},
                 {B2400, 2400},     {B4800, 4800},    {B9600, 9600},     {B19200, 19200},
                 {B38400, 38400},   {B57600, 57600},  {B115200, 115200}, {B230400, 230400},
                 {B460800, 460800}, {B921600, 921600}};
    for (const auto& r : rates) {
        if (r.speed == speed) return r.rate;
    }
    return -1;
}

}  // namespace

PtyServer::~PtyServer() {
    if (watched_) loop_.unwatch(master_);
    if (master_ >= 0) ::close(master_);
}

bool PtyServer::open(std::string& error) {
    char name[256] = {};
    int slave = -1;
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        error = std::string("cannot create a pty: ") + std::strerror(errno);
        return false;
    }
    path_ = name;
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    // The settings stay with the pty while its master side is open.
    ::close(slave);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    followLine();
    tick();
    return true;
}

void PtyServer::followLine() {
    // The two sides of a pty share one termios: the host's line rate reads on the master.
    termios t{};
    if (::tcgetattr(master_, &t) != 0) return;
    int rate = rateOf(::cfgetospeed(&t));
    if (rate == baud_) return;
    baud_ = rate;
    // A pty has no modem lines: RTS always reads as dropped.
    device_.setLine(rate, false);
}

bool PtyServer::drain() {
    uint8_t buffer[512];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
        if (device_.present()) device_.hostWrite(buffer, static_cast<size_t>(n));
    }
    // EIO: the port side is closed (no host); EAGAIN: a host is there, nothing to read.
    return !(n < 0 && errno == EIO);
}

void PtyServer::readable() {
    followLine();
    if (!drain()) {
        // A hung-up master stays readable: watching it would spin until a host comes.
        loop_.unwatch(master_);
        watched_ = false;
        return;
    }
    tick();
}

void PtyServer::tick() {
    followLine();
    if (!watched_) {
        if (!drain()) {
            device_.absent();  // what the controller sends meanwhile reaches nobody
            return;
        }
        loop_.watch(master_, [this] { readable(); });
        watched_ = true;
    }
    if (!device_.present()) {
        device_.absent();
        return;
    }
    uint8_t buffer[512];
    size_t n;
    while ((n = device_.hostRead(buffer, sizeof buffer)) > 0) {
        size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(master_, buffer + done, n - done);
            if (w <= 0) break;  // nobody reads and the buffer is full: the bytes are lost
            done += static_cast<size_t>(w);
        }
        if (done < n) break;
    }
}

}  // namespace kvsim::server
