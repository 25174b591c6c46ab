#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "open_error.h"
#include "open_files.h"

namespace kv::platform {

namespace {

constexpr std::pair<int, unsigned> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Without a usable total a write would wait for as long as the line needs; a stalled
// line must not hang the caller.
constexpr int kWriteGuardMs = 5000;

using SteadyClock = std::chrono::steady_clock;

int msUntil(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Modem-line ioctls do not exist on a pty; the port stays usable without them.
bool modemLinesMissing(int error) {
    return error == ENOTTY || error == EINVAL;
}

}  // namespace

std::optional<unsigned> baudConstant(int baudRate) {
    for (auto [rate, constant] : kSpeeds)
        if (rate == baudRate) return constant;
    return std::nullopt;
}

std::optional<int> baudFromConstant(unsigned speed) {
    for (auto [rate, constant] : kSpeeds)
        if (constant == speed) return rate;
    return std::nullopt;
}

std::shared_ptr<SerialPort> SerialPort::open(const std::string& path, std::string& error) {
    // A port another process has open, even without any lock, is not touched at all: the
    // open alone may raise its modem lines.
    if (const auto holders = otherProcessesHolding(path); !holders.empty()) {
        error = inUseText(path, holders);
        return nullptr;
    }
    // Non-blocking so that the open does not wait for a carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A port opened elsewhere with TIOCEXCL refuses with EBUSY.
        error = errno == EBUSY ? inUseText(path, {}) : openErrorText(path, errno);
        return nullptr;
    }
    termios tio{};
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        error = inUseText(path, {});
        ::close(fd);
        return nullptr;
    }
    // Raw at once: a terminal in its default mode would echo the controller's bytes back.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<SerialPort>(new SerialPort(fd));
}

SerialPort::~SerialPort() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

bool SerialPort::getState(SerialState& state) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    std::lock_guard lock(mutex_);
    SerialState out = state_;
    if (auto rate = baudFromConstant(cfgetospeed(&tio))) out.baudRate = *rate;
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            out.dataBits = 5;
            break;
        case CS6:
            out.dataBits = 6;
            break;
        case CS7:
            out.dataBits = 7;
            break;
        default:
            out.dataBits = 8;
            break;
    }
    out.parity = (tio.c_cflag & PARENB) != 0;
    out.twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    out.ctsFlow = (tio.c_cflag & CRTSCTS) != 0;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) == 0) {
        out.dtrEnabled = (lines & TIOCM_DTR) != 0;
        out.rtsEnabled = (lines & TIOCM_RTS) != 0;
    }
    state = out;
    return true;
}

bool SerialPort::setState(const SerialState& state) {
    const auto speed = baudConstant(state.baudRate);
    if (!speed || state.dataBits < 5 || state.dataBits > 8) return false;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= CLOCAL | CREAD | kSizes[state.dataBits - 5];
    if (state.parity) tio.c_cflag |= PARENB;  // even parity
    if (state.twoStopBits) tio.c_cflag |= CSTOPB;
    if (state.ctsFlow) tio.c_cflag |= CRTSCTS;
    // Reads return what is there; the time-outs are handled with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) return false;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    if (!setModemLine(TIOCM_DTR, state.dtrEnabled) || !setModemLine(TIOCM_RTS, state.rtsEnabled))
        return false;
    std::lock_guard lock(mutex_);
    state_ = state;
    return true;
}

bool SerialPort::setModemLine(int line, bool on) {
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    return modemLinesMissing(errno);
}

bool SerialPort::getTimeouts(SerialTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    timeouts = timeouts_;
    return true;
}

bool SerialPort::setTimeouts(const SerialTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
    return true;
}

bool SerialPort::purge() {
    // Writes complete only once their bytes have left (see write), so there is no pending
    // output to abort; flushing output would discard bytes the other end of a pty has not
    // read yet, such as a command written with the reply switch off.
    return ::tcflush(fd_, TCIFLUSH) == 0;
}

int SerialPort::write(const uint8_t* data, size_t length) {
    if (length == 0) return 0;
    if (!data) return -1;
    SerialTimeouts t;
    getTimeouts(t);
    long totalMs = t.writeTotalConstant + static_cast<long>(t.writeTotalMultiplier) * length;
    if (totalMs <= 0) totalMs = kWriteGuardMs;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(totalMs);
    size_t done = 0;
    while (done < length) {
        // MSG_DONTWAIT does not exist for terminals; poll first, then write what fits.
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) return done ? int(done) : -1;
        if (ready == 0) break;
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::write(fd_, data + done, length - done);
        const int error = errno;
        ::fcntl(fd_, F_SETFL, flags);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && error != EAGAIN && error != EINTR) {
            return done ? int(done) : -1;
        }
        if (msUntil(deadline) == 0 && done < length) break;
    }
    // A write is done when its bytes have left the port: a purge right after it (the next
    // exchange starts with one) must not discard them. The wait ends with the deadline.
    int queued = 0;
    while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && msUntil(deadline) > 0)
        ::poll(nullptr, 0, 1);
    return static_cast<int>(done);
}

int SerialPort::read(uint8_t* data, size_t length) {
    if (length == 0) return 0;
    if (!data) return -1;
    SerialTimeouts t;
    getTimeouts(t);
    const long totalMs = t.readTotalConstant + static_cast<long>(t.readTotalMultiplier) * length;
    const bool hasTotal = totalMs > 0;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(hasTotal ? totalMs : 0);
    size_t done = 0;
    while (done < length) {
        int waitMs = msUntil(deadline);
        // After the first byte, a gap longer than the interval ends the read.
        if (done > 0 && t.readInterval > 0 && (!hasTotal || t.readInterval < waitMs))
            waitMs = t.readInterval;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) return done ? int(done) : -1;
        if (ready == 0) break;
        const ssize_t n = ::read(fd_, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // An error or a hang-up: the line is gone.
        if (n < 0 || (p.revents & POLLHUP)) return done ? int(done) : -1;
        break;
    }
    return static_cast<int>(done);
}

}  // namespace kv::platform
