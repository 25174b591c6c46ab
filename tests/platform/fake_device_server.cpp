/*
 * Runs a small device server on a Unix socket. One thread accepts connections and each connection
 * gets its own thread, which sends the hello text and then answers frames until the peer leaves or
 * sends something malformed. A frame is a four-byte little-endian length, a type byte and the
 * payload. Reports, subscribers and connections are shared between all threads and guarded by one
 * mutex. Input reports reach only connections that have subscribed, so a test waits for the
 * subscription before it pushes one.
 */
#include "fake_device_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kv::platform::testing {

namespace {

// recv may return fewer bytes than asked for, so this loops until all have arrived. A closed
// connection or an error gives false; a length of 0 succeeds at once.
bool readAll(int fd, uint8_t* data, size_t length) {
    while (length) {
        const ssize_t n = ::recv(fd, data, length, 0);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool sendFrame(int fd, uint8_t type, const std::vector<uint8_t>& payload) {
    // The length counts the type byte but not itself: a payload of one byte is sent as 2 0 0 0,
    // the type and the byte.
    const uint32_t n = static_cast<uint32_t>(payload.size() + 1);
    std::vector<uint8_t> frame{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24),
                               type};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // MSG_NOSIGNAL turns a peer that has gone into a failed send, where SIGPIPE would end the
    // whole test program.
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> fakeDriverAnswer(uint32_t code, const std::vector<uint8_t>& input,
                                      size_t length) {
    std::vector<uint8_t> out{uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16),
                             uint8_t(code >> 24)};
    out.insert(out.end(), input.begin(), input.end());
    // With code 0x01020304, input {9} and length 6 the answer is 04 03 02 01 09 EE; with length 2
    // it is just 04 03.
    out.resize(length, 0xEE);
    return out;
}

FakeDeviceServer::FakeDeviceServer(std::string socketPath, std::string hello)
    : path_(std::move(socketPath)), hello_(std::move(hello)) {}

FakeDeviceServer::~FakeDeviceServer() {
    stop();
}

bool FakeDeviceServer::start() {
    if (listenFd_ >= 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::unlink(path_.c_str());
    // bind fails when the path already exists, so a socket file left by an earlier run has to be
    // removed first.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listenFd_, 16)) {
        // The accept thread does not exist yet, which is why stop() checks joinable(). If socket()
        // itself failed, stop() returns at once.
        stop();
        return false;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FakeDeviceServer::stop() {
    if (listenFd_ < 0) return;
    ::unlink(path_.c_str());
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes accept()
    // Once the accept thread has ended, no connection can be added behind the back of the steps
    // below.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out so that they can be joined without the mutex. handle() needs
        // it, and joining while holding it could deadlock.
        threads.swap(connectionThreads_);
    }
    for (auto& t : threads) t.join();
    std::lock_guard lock(mutex_);
    // Closed only after the joins, so that no thread still reads from a descriptor number the
    // system may have given to something else.
    for (int fd : connections_) ::close(fd);
    connections_.clear();
    subscribers_.clear();
}

void FakeDeviceServer::acceptLoop() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The shutdown in stop() makes accept fail, and that ends the loop.
        if (fd < 0) return;
        std::lock_guard lock(mutex_);
        connections_.push_back(fd);
        connectionThreads_.emplace_back([this, fd] { serve(fd); });
    }
}

// Returning ends only the thread. The descriptor stays in connections_ and is closed by stop().
void FakeDeviceServer::serve(int fd) {
    if (!sendFrame(fd, 0x01, {hello_.begin(), hello_.end()})) return;
    for (;;) {
        uint8_t header[5];
        if (!readAll(fd, header, 5)) return;
        const uint32_t n = le32(header);
        // The length includes the type byte, so 0 is invalid, and the upper limit bounds the
        // buffer allocated from a number the peer sent.
        if (n < 1 || n > 65536) return;
        std::vector<uint8_t> payload(n - 1);
        if (!readAll(fd, payload.data(), payload.size())) return;
        if (!handle(fd, header[4], payload)) return;
    }
}

bool FakeDeviceServer::handle(int fd, uint8_t type, const std::vector<uint8_t>& payload) {
    // Held while the answer is sent too, so a report from pushInput cannot land in the middle of a
    // reply on the same socket.
    std::unique_lock lock(mutex_);
    if (garbage_) return sendFrame(fd, 0x7F, {0});
    switch (type) {
        case 0x10:  // SET_FEATURE
            if (payload.empty()) return false;
            // The first byte is the key and is stored with the rest, so a later read returns it as
            // well.
            features_[payload[0]] = payload;
            return sendFrame(fd, 0x90, {1});
        case 0x11: {  // GET_FEATURE
            if (payload.size() != 3) return false;
            // The request holds a two-byte little-endian length and then the key. Bytes 8 0 5 ask
            // for 8 bytes of feature 5.
            const size_t length = payload[0] | payload[1] << 8;
            auto it = features_.find(payload[2]);
            if (it == features_.end()) return sendFrame(fd, 0x91, {0});
            std::vector<uint8_t> answer{1};
            answer.insert(answer.end(), it->second.begin(), it->second.end());
            // One status byte and then exactly the requested length, cut or filled with zeros.
            answer.resize(1 + length, 0);
            return sendFrame(fd, 0x91, answer);
        }
        case 0x12:  // SET_OUTPUT
            outputs_.push_back(payload);
            return sendFrame(fd, 0x92, {1});
        case 0x20: {  // REQUEST
            // The first eight bytes are the code and the length of the answer; the input follows
            // and may be empty.
            if (payload.size() < 8) return false;
            std::vector<uint8_t> answer{1};
            auto out = fakeDriverAnswer(le32(payload.data()), {payload.begin() + 8, payload.end()},
                                        le32(payload.data() + 4));
            answer.insert(answer.end(), out.begin(), out.end());
            return sendFrame(fd, 0xA0, answer);
        }
        case 0x30:  // SUBSCRIBE
            // No reply is sent. The connection gets frames of type 0xB0 from now on, and
            // waitForSubscribers is woken.
            subscribers_.push_back(fd);
            changed_.notify_all();
            return true;
        default:
            return false;
    }
}

void FakeDeviceServer::pushInput(const std::vector<uint8_t>& report) {
    std::lock_guard lock(mutex_);
    for (int fd : subscribers_) sendFrame(fd, 0xB0, report);
}

bool FakeDeviceServer::waitForSubscribers(size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so a subscription that came earlier is not missed.
    // The result is false if the time runs out first.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return subscribers_.size() >= count; });
}

std::vector<std::vector<uint8_t>> FakeDeviceServer::outputs() {
    std::lock_guard lock(mutex_);
    return outputs_;
}

}  // namespace kv::platform::testing
