/*
 * Serves the controller to one importing host at a time over USB/IP. The loop calls accept for new
 * clients and readable for incoming bytes; readable buffers them and feeds operation until the
 * connection has imported the device, then urb, which passes complete transfers to submit.
 * Interrupt IN transfers wait in the connection until serveInput finds a report for them, either
 * at once or on a later tick. importedFd_ marks the connection that owns the device, and drop is
 * where it is released. Handlers report failure by returning false, and their callers then drop
 * the connection.
 */
#include "usbip_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kvsim::server {
namespace {

using namespace usbip;

constexpr uint32_t kBusNumber = 1;
constexpr uint32_t kDeviceNumber = 2;
// Bounds what a peer can make a connection buffer for one OUT transfer: 65536 bytes plus the
// header.
constexpr int32_t kMaxTransfer = 1 << 16;
// USB/IP carries the direction in a field of its own, so the direction bit is masked off: 0x81
// becomes endpoint 1, and 0x02 stays 2.
constexpr uint8_t kEndpointIn = kInterruptIn & 0x0F;
constexpr uint8_t kEndpointOut = kInterruptOut & 0x0F;
constexpr unsigned kVhciPortFree = 4;  // VDEV_ST_NULL in the kernel's status file

// Reads without blocking; false when the peer is gone.
bool receiveInto(int fd, std::vector<uint8_t>& received) {
    uint8_t buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Having nothing to read yet, or being interrupted, leaves the connection open; other errors
    // count as a lost peer.
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    received.insert(received.end(), buffer, buffer + n);
    return true;
}

// The first high-speed port of vhci-hcd's status file that holds no device, or -1.
int freeVhciPort(const std::string& statusPath) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hub;
        unsigned port = 0, state = 0;
        // A heading line fails the numeric reads and is skipped. A line starting "hs 0000 004"
        // yields port 0 in state 4, which is free.
        if (fields >> hub >> port >> state && hub == "hs" && state == kVhciPortFree)
            return static_cast<int>(port);
    }
    return -1;
}

}  // namespace

UsbipServer::UsbipServer(Controller& device, Loop& loop, std::string manufacturer, bool selfAttach,
                         std::string vhciRoot)
    : device_(device),
      loop_(loop),
      function_(device, std::move(manufacturer)),
      selfAttach_(selfAttach),
      vhciRoot_(std::move(vhciRoot)) {}

// The watch callbacks capture this, so each descriptor is unwatched before the object goes. drop
// erases the map entry, which is what ends the loop.
UsbipServer::~UsbipServer() {
    while (!connections_.empty()) drop(connections_.begin()->first);
    if (listener_ >= 0) {
        loop_.unwatch(listener_);
        ::close(listener_);
    }
}

bool UsbipServer::start(uint16_t port, std::string& error) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from outside
    socklen_t size = sizeof address;
    // The calls run left to right and stop at the first failure, whose errno goes into the
    // message. getsockname overwrites address with the bound one, so a requested port 0 ends up as
    // the real number in port_.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) ||
        ::listen(listener_, 8) ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    loop_.watch(listener_, [this] { accept(); });
    if (selfAttach_) {
        // Checked even while the device is absent, so that a missing module or missing rights show
        // at start and not at the first attach.
        if (::access((vhciRoot_ + "/attach").c_str(), W_OK) != 0) {
            error = "cannot attach to the kernel: " + vhciRoot_ +
                    "/attach is not writable (load vhci-hcd, run as root)";
            return false;
        }
        // An absent device is no error here; tick attaches it once it is present.
        if (device_.present() && !attachToKernel(error)) return false;
    }
    return true;
}

usbip::DeviceRecord UsbipServer::record() const {
    DeviceRecord d;
    d.path = "/sys/devices/kvsim/usb1/1-1";
    d.busId = kUsbipBusId;
    d.busnum = kBusNumber;
    d.devnum = kDeviceNumber;
    d.speed = kSpeedFull;
    d.vendor = function_.vendorId();
    d.product = function_.productId();
    d.bcdDevice = function_.bcdDevice();
    // Interface class 3 is HID, with no subclass or protocol.
    d.interfaces = {InterfaceClass{3, 0, 0}};
    return d;
}

// Hands the kernel one end of a socket pair and keeps the other as a connection that counts as
// imported from the start, so its first bytes are read as URB commands with no import request
// before them. Call it only while importedFd_ is negative, since it overwrites the owner.
bool UsbipServer::attachToKernel(std::string& error) {
    const int port = freeVhciPort(vhciRoot_ + "/status");
    if (port < 0) {
        error = "vhci-hcd has no free port";
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    // The kernel takes its end by descriptor number and keeps it after we close ours.
    const std::string line = std::to_string(port) + " " + std::to_string(pair[1]) + " " +
                             std::to_string(kBusNumber << 16 | kDeviceNumber) + " " +
                             std::to_string(kSpeedFull);
    // The line holds port, descriptor, device id and speed. With port 0 and descriptor 9 it reads
    // "0 9 65538 2", as 1 << 16 | 2 is 65538. It goes out in a single write because sysfs treats
    // each write as a complete request.
    const int attach = ::open((vhciRoot_ + "/attach").c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = attach >= 0 && ::write(attach, line.data(), line.size()) ==
                                            static_cast<ssize_t>(line.size());
    // Saved before the close calls, which may change errno.
    const int saved = errno;
    if (attach >= 0) ::close(attach);
    ::close(pair[1]);
    if (!written) {
        ::close(pair[0]);
        error =
            "cannot attach to vhci-hcd port " + std::to_string(port) + ": " + std::strerror(saved);
        return false;
    }
    Connection c;
    c.imported = true;
    connections_[pair[0]] = std::move(c);
    importedFd_ = pair[0];
    importedGeneration_ = device_.generation();
    loop_.watch(pair[0], [this, fd = pair[0]] { readable(fd); });
    return true;
}

void UsbipServer::detach() {
    if (importedFd_ >= 0) drop(importedFd_);
}

// A new generation means the device re-enumerated, so the old import ends even if the device is
// present again by now. With selfAttach_ the same tick attaches it anew; a TCP client has to
// import it again itself.
void UsbipServer::tick() {
    const bool present = device_.present();
    if (importedFd_ >= 0 && (!present || device_.generation() != importedGeneration_)) detach();
    if (selfAttach_ && importedFd_ < 0 && present) {
        std::string error;
        if (attachToKernel(error)) {
            attachWarned_ = false;
        } else if (!attachWarned_) {
            // One message per run of failures: tick keeps retrying, and the next success arms the
            // warning again.
            attachWarned_ = true;
            std::fprintf(stderr, "kvsim: %s\n", error.c_str());
        }
    }
    if (!serveInput()) detach();
}

bool UsbipServer::serveInput() {
    if (importedFd_ < 0 || !listening_) {
        // Nobody polls the IN endpoint: a report the host does not ask for is lost.
        while (function_.takeInput()) {
        }
        return true;
    }
    // Transfers are answered in the order they were posted, one report each. The report is fetched
    // before the transfer leaves the queue, so a transfer with no report stays posted. While the
    // host listens but has none posted, reports are left with the function until the next one
    // arrives.
    auto& waiting = connections_[importedFd_].inWaiting;
    while (!waiting.empty()) {
        auto report = function_.takeInput();
        if (!report) break;
        const Pending p = waiting.front();
        waiting.erase(waiting.begin());
        // The host must not get more than it asked for: a 64-byte report for a transfer of length
        // 8 is cut to 8 bytes. urb has already refused negative lengths, so the cast holds.
        if (report->size() > size_t(p.length)) report->resize(size_t(p.length));
        if (!send(importedFd_, encodeRetSubmit(p.seqnum, 0, *report, 0))) return false;
    }
    return true;
}

void UsbipServer::accept() {
    // Takes all clients queued so far; the listener is non-blocking, so accept4 fails once none is
    // left and the loop ends.
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval timeout{1, 0};  // a client that stops reading is dropped, not waited for
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        connections_[fd] = Connection{};
        loop_.watch(fd, [this, fd] { readable(fd); });
    }
}

void UsbipServer::readable(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // This reference dies with drop, which erases the entry, so both paths that drop return
    // straight away.
    Connection& c = it->second;
    if (!receiveInto(fd, c.received)) {
        drop(fd);
        return;
    }
    // One read may hold several messages or part of one. A handler that consumes a message shrinks
    // the buffer, so an unchanged size means the rest is incomplete. imported is looked at anew
    // each round, so URBs that arrive right behind an import request go to urb.
    for (;;) {
        const size_t before = c.received.size();
        const bool ok = c.imported ? urb(fd, c) : operation(fd, c);
        if (!ok) {
            drop(fd);
            return;
        }
        if (c.received.size() == before) return;  // waits for more bytes
    }
}

bool UsbipServer::operation(int fd, Connection& c) {
    if (c.received.size() < kOpHeaderSize) return true;
    const OpHeader header = decodeOp(c.received.data());
    if (header.code == kReqDevlist) {
        c.received.erase(c.received.begin(), c.received.begin() + kOpHeaderSize);
        std::vector<uint8_t> reply = encodeOp({kVersion, kRepDevlist, 0});
        const bool offered = device_.present() && importedFd_ < 0;
        // The number of devices as a 32-bit big-endian field: 00 00 00 01 when the device is on
        // offer, zeros when it is absent or already imported.
        for (int shift = 24; shift >= 0; shift -= 8) reply.push_back(uint8_t(offered >> shift));
        if (offered) appendDevice(reply, record(), true);
        return send(fd, reply);
    }
    if (header.code != kReqImport) return false;
    // An import request is 8 + 32 = 40 bytes. Nothing is consumed before it is complete, so the
    // header is simply decoded again next time.
    if (c.received.size() < kOpHeaderSize + kBusIdSize) return true;
    // The length is bounded by the field, since the peer may send a bus id without a NUL.
    const std::string busId(
        reinterpret_cast<const char*>(c.received.data() + kOpHeaderSize),
        ::strnlen(reinterpret_cast<const char*>(c.received.data()) + kOpHeaderSize, kBusIdSize));
    c.received.erase(c.received.begin(), c.received.begin() + kOpHeaderSize + kBusIdSize);
    const bool ok = busId == kUsbipBusId && device_.present() && importedFd_ < 0;
    std::vector<uint8_t> reply = encodeOp({kVersion, kRepImport, ok ? 0u : 1u});
    if (ok) appendDevice(reply, record(), false);
    // Ownership is taken after the reply has gone out, so a failed send leaves the device free for
    // another client.
    if (!send(fd, reply)) return false;
    if (ok) {
        c.imported = true;
        importedFd_ = fd;
        importedGeneration_ = device_.generation();
    }
    return true;
}

bool UsbipServer::urb(int fd, Connection& c) {
    if (c.received.size() < kUrbHeaderSize) return true;
    const Command command = decodeCommand(c.received.data());
    if (command.command == kCmdUnlink) {
        c.received.erase(c.received.begin(), c.received.begin() + kUrbHeaderSize);
        auto& waiting = c.inWaiting;
        auto found = std::find_if(waiting.begin(), waiting.end(), [&](const Pending& p) {
            return p.seqnum == command.unlinkSeqnum;
        });
        // Only interrupt IN transfers are ever left waiting. A seqnum not found there gets status
        // 0; one that is found gets kUnlinked and no RET_SUBMIT of its own.
        const bool taken = found != waiting.end();
        if (taken) waiting.erase(found);
        // usbhid takes its IN transfer back when the node closes: nobody listens then.
        if (waiting.empty()) listening_ = false;
        return send(fd, encodeRetUnlink(command.seqnum, taken ? kUnlinked : 0));
    }
    if (command.command != kCmdSubmit || command.length < 0 || command.length > kMaxTransfer ||
        (command.packets > 0 && command.packets != -1))
        return false;  // isochronous transfers do not exist on this device
    // For an IN transfer, length is the room the host offers and no data follows the header. An
    // OUT transfer of 8 bytes is complete at 48 + 8 = 56, and until then the header stays in the
    // buffer.
    const size_t outLength = command.direction == kDirOut ? size_t(command.length) : 0;
    if (c.received.size() < kUrbHeaderSize + outLength) return true;
    std::vector<uint8_t> out(c.received.begin() + kUrbHeaderSize,
                             c.received.begin() + kUrbHeaderSize + outLength);
    c.received.erase(c.received.begin(), c.received.begin() + kUrbHeaderSize + outLength);
    return submit(fd, c, command, out);
}

bool UsbipServer::submit(int fd, Connection& c, const Command& command,
                         const std::vector<uint8_t>& out) {
    // Covers the time between a re-enumeration and the tick that notices it: transfers meant for
    // the old device get kNoDevice and never reach the new one.
    const bool present = device_.present() && device_.generation() == importedGeneration_;
    if (!present) return send(fd, encodeRetSubmit(command.seqnum, kNoDevice, {}, 0));
    if (command.ep == 0) {
        // An empty optional means a stall, while an empty vector is a success without data.
        // out.size() becomes the actual length of an OUT transfer.
        auto answer = function_.control(command.setup, out);
        if (!answer) return send(fd, encodeRetSubmit(command.seqnum, kStall, {}, 0));
        if (command.direction == kDirIn && answer->size() > size_t(command.length))
            answer->resize(size_t(command.length));
        return send(fd,
                    encodeRetSubmit(command.seqnum, 0,
                                    command.direction == kDirIn ? *answer : std::vector<uint8_t>{},
                                    int32_t(out.size())));
    }
    if (command.ep == kEndpointOut && command.direction == kDirOut) {
        const bool ok = function_.interruptOut(out);
        return send(
            fd, encodeRetSubmit(command.seqnum, ok ? 0 : kStall, {}, ok ? int32_t(out.size()) : 0));
    }
    if (command.ep == kEndpointIn && command.direction == kDirIn) {
        // No reply yet: the transfer is queued and serveInput answers it now if a report is ready.
        // Setting listening_ also stops serveInput from discarding reports.
        c.inWaiting.push_back({command.seqnum, command.length});
        listening_ = true;
        return serveInput();
    }
    return send(fd, encodeRetSubmit(command.seqnum, kStall, {}, 0));
}

// Repeats until all bytes are out, since a send may take only some of them. After false a message
// may be half sent, so the stream can't be continued and the connection has to be dropped.
// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the process.
bool UsbipServer::send(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Unwatches before closing, because the system may give the same number to the next descriptor.
// Clearing importedFd_ frees the device for a new import or attach, and clearing listening_ keeps
// the next host from inheriting this one's polling state.
void UsbipServer::drop(int fd) {
    loop_.unwatch(fd);
    connections_.erase(fd);
    ::close(fd);
    if (fd == importedFd_) {
        importedFd_ = -1;
        listening_ = false;
    }
}

}  // namespace kvsim::server
