/*
 * Serves a HID or driver device on a Unix stream socket, where the socket file exists only while
 * the device is present. start checks the path, and tick then follows the device: it closes
 * everything when the device leaves or its generation changes, listens again when it is there, and
 * passes input reports to subscribers. Each accepted connection first gets a hello text, then
 * sends requests that readable cuts into frames and handle answers. A connection that breaks the
 * protocol or cannot be written to is dropped.
 */
#include "socket_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kvplatform/ids.h"
#include "kvplatform/virtual_frames.h"

namespace kvsim::server {
namespace {

using namespace kv::platform::vdev;

// Reads the low byte first: 05 01 00 00 is 261. The widening before each shift keeps a high top
// byte out of the sign bit of an int.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The path must leave room for its terminating zero, so a path exactly as long as sun_path is
// refused.
bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

SocketServer::SocketServer(SocketPeer& device, Loop& loop, std::string socketPath,
                           SocketIdentity identity)
    : device_(device), loop_(loop), path_(std::move(socketPath)), identity_(std::move(identity)) {}

SocketServer::~SocketServer() {
    stopListening();
}

bool SocketServer::start(std::string& error) {
    sockaddr_un address;
    if (!socketAddress(path_, address)) {
        error = "the socket path is too long: " + path_;
        return false;
    }
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link counts as something other than a socket
    // and is left alone.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path_ + " exists and is not a socket";
            return false;
        }
        // A connection that succeeds proves that a server is alive behind the file. If it fails,
        // the file is treated as a leftover and removed, since bind would fail on an existing
        // name.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool inUse = probe >= 0 &&
                     ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        if (inUse) {
            error = "another server listens on " + path_;
            return false;
        }
        ::unlink(path_.c_str());  // left behind by a server that ended abruptly
    }
    // An absent device is no error: start succeeds without a socket, and tick creates it once the
    // device is there.
    generation_ = device_.generation();
    return !device_.present() || listen(error);
}

bool SocketServer::listen(std::string& error) {
    // The socket is bound and listening under a temporary name and then renamed, so that
    // whoever sees the file can connect at once.
    const std::string temporary = path_ + ".new";
    sockaddr_un address;
    // The suffix adds four characters and may make the name too long. The socket is then bound
    // under its final name, which start has already found to fit, and the rename below is skipped.
    if (!socketAddress(temporary, address)) socketAddress(path_, address);
    const char* bound = address.sun_path;
    ::unlink(bound);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The steps run from left to right and stop at the first failure, so errno belongs to the step
    // that failed. The message is built before the cleanup calls, which could change errno.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listener_, 16) || (path_ != bound && ::rename(bound, path_.c_str()) != 0)) {
        error = "cannot listen on " + path_ + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        ::unlink(bound);
        return false;
    }
    loop_.watch(listener_, [this] { accept(); });
    return true;
}

// Closes the connections even when there is no listener. drop erases from the map, so the loop
// takes the first entry anew each time instead of keeping an iterator.
void SocketServer::stopListening() {
    while (!connections_.empty()) drop(connections_.begin()->first);
    if (listener_ < 0) return;
    loop_.unwatch(listener_);
    ::close(listener_);
    listener_ = -1;
    ::unlink(path_.c_str());
}

void SocketServer::tick() {
    bool present = device_.present();
    uint64_t generation = device_.generation();
    // A device that was reset between two ticks is present both times and differs only in its
    // generation. Going from 3 to 4 closes the socket here and opens a new one just below, so
    // hosts see it leave and return.
    if (listener_ >= 0 && (!present || generation != generation_)) stopListening();
    if (listener_ < 0 && present) {
        std::string error;
        if (listen(error)) {
            // Recorded only on success; after a failure the listener stays at -1 and the next tick
            // tries again.
            generation_ = generation;
        } else {
            std::fprintf(stderr, "kvsim: %s\n", error.c_str());
        }
    }
    bool listening = false;
    for (const auto& entry : connections_) listening = listening || entry.second.input;
    for (;;) {
        auto report = device_.takeInput(listening);
        if (!report) break;
        // Failed connections are collected first, because dropping one inside the loop would erase
        // the map entry being visited.
        std::vector<int> dead;
        for (auto& [fd, c] : connections_) {
            if (c.input && !send(fd, kInput, *report)) dead.push_back(fd);
        }
        for (int fd : dead) drop(fd);
    }
}

// Describes the device as key=value lines. The ids are padded to four hexadecimal digits, so 0x35
// reads 0035, and the refuse line appears only when a reason is set.
std::string SocketServer::hello() const {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid=%04x\npid=%04x\n", kv::platform::kVendorId,
                  device_.productId());
    const std::string refuse =
        identity_.refuseOpen.empty() ? std::string() : "refuse=" + identity_.refuseOpen + "\n";
    if (identity_.hid) {
        return "kind=hid\n" + std::string(ids) + "manufacturer=" + identity_.manufacturer +
               "\nlocation=" + identity_.location + "\n" + refuse;
    }
    return "kind=driver\npath=" + identity_.devicePath + "\n" + ids + refuse;
}

void SocketServer::accept() {
    for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The listener does not block, so this ends the loop once the waiting connections are
        // taken.
        if (fd < 0) return;
        // Answers are small; a peer that stops reading gets dropped instead of stalling us.
        timeval timeout{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // The send timeout works only on a blocking socket, hence the flag is cleared again.
        // Reading still cannot stall, as readable asks for MSG_DONTWAIT.
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        std::string text = hello();
        connections_[fd] = Connection{};
        if (!send(fd, kHello, std::vector<uint8_t>(text.begin(), text.end()))) {
            drop(fd);
            continue;
        }
        loop_.watch(fd, [this, fd] { readable(fd); });
    }
}

void SocketServer::readable(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    uint8_t buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero means that the peer closed its side; having nothing to read yet is no reason to drop
    // it.
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        drop(fd);
        return;
    }
    auto& received = it->second.received;
    received.insert(received.end(), buffer, buffer + n);
    // Five bytes are the length field and the type. The length counts the type and payload but not
    // itself: a length of 4 means 3 payload bytes and 8 bytes in all. An incomplete frame waits in
    // received for the next read.
    while (received.size() >= 5) {
        uint32_t length = le32(received.data());
        if (length < 1 || length > kMaxFrame) {
            drop(fd);
            return;
        }
        if (received.size() < 4 + length) break;
        uint8_t type = received[4];
        std::vector<uint8_t> payload(received.begin() + 5, received.begin() + 4 + length);
        received.erase(received.begin(), received.begin() + 4 + length);
        // drop erases the connection and with it the buffer that received refers to, so the
        // function must return at once.
        if (!handle(fd, it->second, type, payload)) {
            drop(fd);
            return;
        }
    }
}

bool SocketServer::handle(int fd, Connection& c, uint8_t type, const std::vector<uint8_t>& p) {
    if (c.input) return false;  // an input connection only listens
    // Between a reset and the next tick, an old connection gets failures instead of reaching the
    // device in its new generation.
    bool present = device_.present() && device_.generation() == generation_;
    std::vector<uint8_t> answer;
    switch (type) {
        case kSetFeature:
        case kSetOutput: {
            bool ok = present && identity_.hid && !p.empty() &&
                      (type == kSetFeature ? device_.setFeature(p.data(), p.size())
                                           : device_.setOutput(p.data(), p.size()));
            answer = {uint8_t(ok)};
            break;
        }
        case kGetFeature: {
            // A malformed request ends the connection, while a refusal by the device is answered
            // with a status of 0.
            if (p.size() != 3) return false;
            size_t length = p[0] | p[1] << 8;
            std::vector<uint8_t> report(length, 0);
            // The request holds the length, low byte first, and then the report's first byte: 64,
            // 0, 5 asks for 64 bytes starting with 5. The answer is the status and the whole
            // buffer, 65 bytes, even on failure.
            if (length) report[0] = p[2];
            bool ok =
                present && identity_.hid && length && device_.getFeature(report.data(), length);
            answer = {uint8_t(ok)};
            answer.insert(answer.end(), report.begin(), report.end());
            break;
        }
        case kRequest: {
            if (p.size() < 8) return false;
            uint32_t code = le32(p.data());
            uint32_t outLength = le32(p.data() + 4);
            // The answer's frame also counts its type and status bytes, which is why two are kept
            // free.
            if (outLength > kMaxFrame - 2) return false;
            std::vector<uint8_t> in(p.begin() + 8, p.end());
            std::vector<uint8_t> out(outLength, 0);
            bool ok = present && !identity_.hid && device_.request(code, in, out);
            answer = {uint8_t(ok)};
            if (ok) answer.insert(answer.end(), out.begin(), out.end());
            break;
        }
        // Subscribing gets no answer; from here on the connection receives input reports, and any
        // further frame from it ends it.
        case kSubscribe:
            c.input = true;
            return true;
        default:
            return false;
    }
    return send(fd, static_cast<uint8_t>(type | kAnswer), answer);
}

// Returns false without dropping the connection, because tick calls this while walking the map.
// The loop continues after a partial write, and MSG_NOSIGNAL turns a closed peer into an error
// instead of a signal.
bool SocketServer::send(int fd, uint8_t type, const std::vector<uint8_t>& payload) {
    uint32_t length = static_cast<uint32_t>(payload.size() + 1);
    std::vector<uint8_t> frame = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                  uint8_t(length >> 24), type};
    frame.insert(frame.end(), payload.begin(), payload.end());
    size_t done = 0;
    while (done < frame.size()) {
        ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The watch goes before the close, since the system may give the same number to the next
// connection.
void SocketServer::drop(int fd) {
    loop_.unwatch(fd);
    connections_.erase(fd);
    ::close(fd);
}

}  // namespace kvsim::server
