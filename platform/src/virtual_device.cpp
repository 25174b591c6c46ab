/*
 * Makes simulated devices behind Unix sockets look like ordinary HID or driver devices. Listing
 * and opening both start a session, whose hello tells the kind, the ids and whether the device
 * refuses to open. An opened device keeps that session's connection for its requests, each of
 * which is one frame out and one frame back, and opens a second connection when input is first
 * read. Separate locks guard the two, so a reader waiting for input does not hold up a request.
 */
#include "virtual_device.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "open_error.h"
#include "text_util.h"
#include "usb_location.h"
#include "virtual_protocol.h"

namespace kv::platform {

namespace {

constexpr int kHelloMs = 1000;
// The simulator may answer slowly on purpose; a server that stops answering fails the call.
constexpr int kReplyMs = 3000;

// Lowest byte first: 0x11223344 is appended as 44 33 22 11.
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The kind in the hello decides which calls work: feature, output and input calls need a HID
// device, request needs one that is not.
class VirtualDevice final : public Device {
  public:
    VirtualDevice(std::string socketPath, vdev::Session session)
        : socketPath_(std::move(socketPath)),
          hello_(std::move(session.hello)),
          request_(std::move(session.connection)) {}

    int descriptor() const override { return request_->fd(); }
    bool isHid() const { return hello_.kind == "hid"; }

    // The first byte of the reply is the status, and zero or an empty reply counts as failure. The
    // other request types follow the same rule.
    bool setFeature(const uint8_t* data, size_t length) override {
        if (!isHid() || !data || length == 0) return false;
        auto reply = exchange(vdev::kSetFeature, {data, data + length}, vdev::kSetFeatureReply);
        return reply && !reply->empty() && (*reply)[0] != 0;
    }

    bool getFeature(uint8_t* data, size_t length) override {
        // The length travels in two bytes, hence the upper limit.
        if (!isHid() || !data || length == 0 || length > 0xFFFF) return false;
        // The payload is the length, low byte first, and then the report id the caller placed in
        // data[0]. A length of 0x0105 is sent as 05 01.
        auto reply = exchange(vdev::kGetFeature, {uint8_t(length), uint8_t(length >> 8), data[0]},
                              vdev::kGetFeatureReply);
        if (!reply || reply->empty() || (*reply)[0] == 0) return false;
        // The status byte is not part of the report. A shorter reply leaves the rest of data as it
        // was, and a longer one is cut to the buffer.
        const size_t count = std::min(length, reply->size() - 1);
        std::memcpy(data, reply->data() + 1, count);
        return true;
    }

    bool setOutput(const uint8_t* data, size_t length) override {
        if (!isHid() || !data || length == 0) return false;
        auto reply = exchange(vdev::kSetOutput, {data, data + length}, vdev::kSetOutputReply);
        return reply && !reply->empty() && (*reply)[0] != 0;
    }

    // Returns the number of bytes copied, 0 on a timeout and -1 on failure. A negative timeout is
    // treated as 0 and does not wait without limit.
    int readInput(uint8_t* data, size_t length, int timeoutMs) override {
        if (!isHid() || !data || length == 0) return -1;
        std::lock_guard lock(inputMutex_);
        if (!input_) {
            // Input reports come over a connection of their own, subscribed once.
            auto session = vdev::openSession(socketPath_, kHelloMs);
            if (!session || !session->connection->send(vdev::kSubscribe, {}, kReplyMs)) return -1;
            // Stored only after the subscription has been sent, so a failed attempt leaves input_
            // empty and the next call tries again.
            input_ = std::move(session->connection);
        }
        vdev::Frame frame;
        switch (input_->receive(frame, timeoutMs < 0 ? 0 : timeoutMs)) {
            case vdev::Connection::Result::Timeout:
                return 0;
            case vdev::Connection::Result::Failed:
                return -1;
            case vdev::Connection::Result::Frame:
                break;
        }
        if (frame.type != vdev::kInput) {
            input_->markBroken();
            return -1;
        }
        const size_t count = std::min(length, frame.payload.size());
        std::memcpy(data, frame.payload.data(), count);
        return static_cast<int>(count);
    }

    std::string hidPath() const override { return isHid() ? socketPath_ : std::string(); }
    std::string lockPath() const override { return socketPath_; }

    // The payload is the code and the size of the output buffer, four bytes each, followed by the
    // input bytes. With 3 input bytes that makes 11. Null buffers are accepted when their length
    // is zero, and returned is cleared first so that it reads 0 after a failure.
    bool request(uint32_t code, const void* in, size_t inLength, void* out, size_t outLength,
                 size_t* returned) override {
        if (returned) *returned = 0;
        if (isHid() || (inLength && !in) || (outLength && !out)) return false;
        std::vector<uint8_t> payload;
        putLe32(payload, code);
        putLe32(payload, static_cast<uint32_t>(outLength));
        const auto* bytes = static_cast<const uint8_t*>(in);
        payload.insert(payload.end(), bytes, bytes + inLength);
        auto reply = exchange(vdev::kRequest, payload, vdev::kRequestReply);
        if (!reply || reply->empty() || (*reply)[0] == 0) return false;
        const size_t count = std::min(outLength, reply->size() - 1);
        if (count) std::memcpy(out, reply->data() + 1, count);
        if (returned) *returned = count;
        return true;
    }

  private:
    std::optional<std::vector<uint8_t>> exchange(uint8_t type, const std::vector<uint8_t>& payload,
                                                 uint8_t answerType) {
        // Held from sending to receiving, so that two threads cannot pick up each other's answers.
        std::lock_guard lock(requestMutex_);
        if (!request_->send(type, payload, kReplyMs)) {
            setError("the simulated device at " + socketPath_ + " is gone");
            return std::nullopt;
        }
        vdev::Frame frame;
        if (request_->receive(frame, kReplyMs) != vdev::Connection::Result::Frame ||
            frame.type != answerType) {
            // A late or foreign answer would pair with the next request.
            request_->markBroken();
            setError("the simulated device at " + socketPath_ + " did not answer");
            return std::nullopt;
        }
        return std::move(frame.payload);
    }

    // The path and the hello do not change after construction and are read without a lock.
    const std::string socketPath_;
    const vdev::Hello hello_;
    std::mutex requestMutex_;
    const std::unique_ptr<vdev::Connection> request_;
    std::mutex inputMutex_;
    // Empty until the first readInput call, and guarded by inputMutex_.
    std::unique_ptr<vdev::Connection> input_;
};

}  // namespace

// The environment is read on each call, and an unset variable gives an empty list.
std::vector<std::string> virtualDevicePaths() {
    return environmentList("KV_VIRTUAL_DEVICES").value_or(std::vector<std::string>{});
}

bool isVirtualDevicePath(const std::string& path) {
    const auto paths = virtualDevicePaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Opens a session with each socket just to read its hello and drops it again at the end of the
// turn. Sockets that give no session, are of another kind, carry no ids or have a different vendor
// are skipped.
std::vector<HidInterface> listVirtualHid(uint16_t vendorId) {
    std::vector<HidInterface> out;
    for (const auto& path : virtualDevicePaths()) {
        auto session = vdev::openSession(path, kHelloMs);
        if (!session || session->hello.kind != "hid" || !session->hello.hasIds ||
            session->hello.vendorId != vendorId)
            continue;
        HidInterface entry;
        entry.path = path;
        entry.vendorId = session->hello.vendorId;
        entry.productId = session->hello.productId;
        entry.parentId = session->hello.location;
        entry.portIndex = portIndexFromLocation(entry.parentId);
        entry.manufacturer = session->hello.manufacturer;
        out.push_back(std::move(entry));
    }
    return out;
}

namespace {

// A device that refuses to open gives the reason its node would.
std::shared_ptr<Device> openFromSession(const std::string& socketPath, vdev::Session session,
                                        std::string& error) {
    const std::string& refuse = session.hello.refuse;
    if (!refuse.empty()) {
        // "busy" becomes EBUSY, and any other non-empty word is reported as EACCES.
        error = openErrorText(socketPath, refuse == "busy" ? EBUSY : EACCES);
        return nullptr;
    }
    return std::make_shared<VirtualDevice>(socketPath, std::move(session));
}

}  // namespace

// When there is no session or the device is not a HID one, error is left untouched, so a null
// result can come without a reason.
std::shared_ptr<Device> openVirtualHid(const std::string& socketPath, std::string& error) {
    auto session = vdev::openSession(socketPath, kHelloMs);
    if (!session || session->hello.kind != "hid") return nullptr;
    return openFromSession(socketPath, std::move(*session), error);
}

// Asks the sockets in list order and takes the first match. The device is then built with the
// socket's path rather than devicePath, so its lock path and error texts name the socket.
std::shared_ptr<Device> openVirtualDriver(const std::string& devicePath, std::string& error) {
    for (const auto& path : virtualDevicePaths()) {
        auto session = vdev::openSession(path, kHelloMs);
        if (session && session->hello.kind == "driver" && session->hello.path == devicePath)
            return openFromSession(path, std::move(*session), error);
    }
    return nullptr;
}

}  // namespace kv::platform
