#include "pty_server.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
        // The bytes follow those still on the line, or start now on an idle line; they
        // reach the controller together, once the last of them has passed.
        const auto now = std::chrono::steady_clock::now();
        const auto start = std::max(now, fromHostLineFree_);
        fromHostLineFree_ = start + byteTime(baud_) * static_cast<int64_t>(n);
        fromHost_.push_back({std::vector<uint8_t>(buffer, buffer + n), fromHostLineFree_});
    }
    receive();
    // EIO: the port side is closed (no host); EAGAIN: a host is there, nothing to read.
    return !(n < 0 && errno == EIO);
}

void PtyServer::receive() {
    const auto now = std::chrono::steady_clock::now();
    while (!fromHost_.empty() && fromHost_.front().arrived <= now) {
        const auto& bytes = fromHost_.front().bytes;
        if (device_.present()) device_.hostWrite(bytes.data(), bytes.size());
        fromHost_.pop_front();
    }
    if (!fromHost_.empty()) wakeAt(fromHost_.front().arrived);
}

void PtyServer::wakeAt(std::chrono::steady_clock::time_point due) {
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    loop_.wakeWithin(static_cast<int>(wait.count()));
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
            line_.clear();
            fromHost_.clear();
            return;
        }
        loop_.watch(master_, [this] { readable(); });
        watched_ = true;
    }
    receive();
    if (!device_.present()) {
        device_.absent();
        line_.clear();
        return;
    }
    uint8_t buffer[512];
    size_t n;
    while ((n = device_.hostRead(buffer, sizeof buffer)) > 0) {
        // A byte put on an idle line has arrived one byte time later.
        if (line_.empty()) due_ = std::chrono::steady_clock::now() + byteTime(baud_);
        line_.insert(line_.end(), buffer, buffer + n);
    }
    send();
}

std::chrono::nanoseconds PtyServer::byteTime(int baud) const {
    // Start bit, eight data bits, stop bit; a line without a rate is not paced.
    if (!pacing_ || baud <= 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

void PtyServer::send() {
    const auto now = std::chrono::steady_clock::now();
    const auto each = byteTime(baud_);
    size_t count = 0;
    if (each.count() == 0 || now >= due_ + each * static_cast<int64_t>(line_.size()))
        count = line_.size();
    else if (now >= due_)
        count = static_cast<size_t>((now - due_) / each) + 1;
    size_t done = 0;
    while (done < count) {
        const ssize_t w = ::write(master_, line_.data() + done, count - done);
        if (w <= 0) break;  // nobody reads and the buffer is full: the bytes are lost
        done += static_cast<size_t>(w);
    }
    line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(count));
    due_ += each * static_cast<int64_t>(count);
    if (!line_.empty()) wakeAt(due_);
}

}  // namespace kvsim::server
