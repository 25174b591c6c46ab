/*
 * Speaks the client side of a length-prefixed message protocol over a Unix stream socket.
 * openSession connects, takes the first frame and accepts the session only if that frame is a
 * hello, whose key=value text parseHello turns into a struct. Bytes read from the socket collect
 * in pending_, from which receive cuts whole frames, so one read may hold part of a frame or
 * several. Timed steps turn their time-out into a steady-clock deadline, so retries share one
 * budget. Once broken_ is set, send and receive refuse at once, because the position in the stream
 * can no longer be trusted.
 */
#include "virtual_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "text_util.h"
#include "usb_location.h"

namespace kv::platform::vdev {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point deadlineAfter(int ms) {
    return SteadyClock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

// Never negative: poll() takes a negative time-out as "wait forever", so a passed deadline must
// become 0, which still checks readiness once.
int msUntil(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// 0 when ready, 1 on time-out, -1 on error.
int waitFor(int fd, short events, SteadyClock::time_point deadline) {
    // The remaining time is worked out again on each pass, so repeated signals cannot stretch the
    // wait beyond the deadline.
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msUntil(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 1;
        // Readiness is tested before hang-up: a peer that wrote its last bytes and closed reports
        // both, and those bytes must still be read.
        if (p.revents & events) return 0;
        return -1;  // error or hang-up without data
    }
}

// Built byte by byte, so the result does not depend on the host's byte order: 00 01 00 00 gives
// 256.
uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// receive checks each frame header against this list, so a server message type missing here breaks
// the connection when it arrives.
bool knownServerType(uint8_t type) {
    switch (type) {
        case kHello:
        case kSetFeatureReply:
        case kGetFeatureReply:
        case kSetOutputReply:
        case kRequestReply:
        case kInput:
            return true;
        default:
            return false;
    }
}

Hello parseHello(const std::vector<uint8_t>& payload) {
    Hello hello;
    std::optional<uint16_t> vid, pid;
    const std::string text(payload.begin(), payload.end());
    for (const auto& line : splitList(text, '\n')) {
        // Only the first '=' splits the line, so a value may itself contain one; lines without any
        // are skipped, as are unknown keys.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key(trim(std::string_view(line).substr(0, eq)));
        const std::string value(trim(std::string_view(line).substr(eq + 1)));
        if (key == "kind")
            hello.kind = value;
        else if (key == "vid")
            vid = parseHexId(value);
        else if (key == "pid")
            pid = parseHexId(value);
        else if (key == "manufacturer")
            hello.manufacturer = value;
        else if (key == "location")
            hello.location = value;
        else if (key == "path")
            hello.path = value;
        else if (key == "refuse")
            hello.refuse = value;
    }
    // The ids count only as a pair: with just one of them, both stay 0 and hasIds stays false.
    if (vid && pid) {
        hello.vendorId = *vid;
        hello.productId = *pid;
        hello.hasIds = true;
    }
    return hello;
}

std::unique_ptr<Connection> Connection::connect(const std::string& socketPath, int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since one byte must remain for the terminating
    // zero, which the zeroed address supplies.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    // Non-blocking throughout: a server that stopped accepting cannot hang the caller.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    // From here the object owns the descriptor, so each failing return below closes it.
    std::unique_ptr<Connection> connection(new Connection(fd));
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return connection;
        if (errno == EINTR) continue;
        // EAGAIN: the server's backlog is full; it may accept shortly.
        if (errno != EAGAIN || msUntil(deadline) == 0) return nullptr;
        ::poll(nullptr, 0, 5);
    }
}

Connection::~Connection() {
    ::close(fd_);
}

bool Connection::send(uint8_t type, const std::vector<uint8_t>& payload, int timeoutMs) {
    if (broken_) return false;
    // The length field counts the type byte but not its own four bytes: a 3-byte payload gives
    // length 4 and 8 bytes on the wire.
    const uint32_t length = static_cast<uint32_t>(payload.size() + 1);
    if (length > kMaxFrame) return false;
    std::vector<uint8_t> frame{uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                               uint8_t(length >> 24), type};
    frame.insert(frame.end(), payload.begin(), payload.end());
    const auto deadline = deadlineAfter(timeoutMs);
    size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL: a vanished server gives EPIPE, never SIGPIPE.
        const ssize_t n =
            ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer is waited out until the deadline. Time-out or error falls through
        // to broken_, because part of the frame may already be sent and a new frame would be read
        // as its remainder.
        if (n < 0 && errno == EAGAIN && waitFor(fd_, POLLOUT, deadline) == 0) continue;
        broken_ = true;
        return false;
    }
    return true;
}

// Needs a length of at least 1, which receive has checked before calling; with 0 the payload range
// would end before it starts. For length 4 the frame ends at offset 8: type at 4, payload at 5 to
// 7. Bytes after it stay in pending_ for the next call.
bool Connection::takeFrame(Frame& frame) {
    if (pending_.size() < 5) return false;
    const uint32_t length = readLe32(pending_.data());
    if (pending_.size() < 4 + size_t(length)) return false;
    frame.type = pending_[4];
    frame.payload.assign(pending_.begin() + 5, pending_.begin() + 4 + length);
    pending_.erase(pending_.begin(), pending_.begin() + 4 + length);
    return true;
}

Connection::Result Connection::receive(Frame& frame, int timeoutMs) {
    if (broken_) return Result::Failed;
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        // The header is judged as soon as its five bytes are there, so a bad length fails at once
        // instead of making the caller wait for data that may never come.
        if (pending_.size() >= 5) {
            const uint32_t length = readLe32(pending_.data());
            if (length < 1 || length > kMaxFrame || !knownServerType(pending_[4])) {
                broken_ = true;
                return Result::Failed;
            }
        }
        // Buffered data goes first: a frame that came along with an earlier one is returned
        // without touching the socket, even if the server has closed since.
        if (takeFrame(frame)) return Result::Frame;
        uint8_t chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            pending_.insert(pending_.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const int waited = waitFor(fd_, POLLIN, deadline);
            if (waited == 0) continue;
            // A time-out here does not break the connection; pending_ keeps the partial frame.
            if (waited == 1) return Result::Timeout;
        }
        broken_ = true;  // closed by the server, or a socket error
        return Result::Failed;
    }
}

std::optional<Session> openSession(const std::string& socketPath, int timeoutMs) {
    const auto deadline = deadlineAfter(timeoutMs);
    Session session;
    session.connection = Connection::connect(socketPath, timeoutMs);
    if (!session.connection) return std::nullopt;
    Frame frame;
    // The hello gets only what connecting left over: with 200 ms and 50 spent, 150 remain.
    // Returning nullopt destroys the session and so closes the socket.
    if (session.connection->receive(frame, msUntil(deadline)) != Connection::Result::Frame ||
        frame.type != kHello)
        return std::nullopt;
    session.hello = parseHello(frame.payload);
    return session;
}

}  // namespace kv::platform::vdev
