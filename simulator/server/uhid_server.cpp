/*
 * Presents the simulated controller to the kernel as a HID device on the I2C bus. start opens
 * /dev/uhid, sends one create event built from function_'s descriptor and ids, and then has the
 * loop watch fd_. After that, readable answers the kernel's report requests through a HidEndpoint,
 * while tick forwards the controller's pending input reports as events on the same fd_.
 */
#include "uhid_server.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kvsim/endpoints.h"

namespace kvsim::server {

UhidServer::~UhidServer() {
    if (fd_ < 0) return;
    loop_.unwatch(fd_);
    ::close(fd_);  // the kernel removes the device
}

bool UhidServer::start(std::string& error) {
    // Non-blocking, because readable reads until nothing is left; a blocking read would stall the
    // whole loop there.
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error = std::string("cannot open /dev/uhid: ") + std::strerror(errno) +
                " (load the uhid module, run as root)";
        return false;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    // The event starts zeroed and each copy stops one byte short of its field, so both names stay
    // null-terminated.
    std::strncpy(reinterpret_cast<char*>(create.name), "Touch Controller", sizeof create.name - 1);
    std::strncpy(reinterpret_cast<char*>(create.phys), "i2c-kvsim", sizeof create.phys - 1);
    const auto descriptor = function_.reportDescriptor();
    create.rd_size = static_cast<uint16_t>(descriptor.size());
    std::memcpy(create.rd_data, descriptor.data(), descriptor.size());
    create.bus = BUS_I2C;
    create.vendor = function_.vendorId();
    create.product = function_.productId();
    create.version = function_.bcdDevice();
    if (::write(fd_, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        error = std::string("cannot create the uhid device: ") + std::strerror(errno);
        return false;
    }
    loop_.watch(fd_, [this] { readable(); });
    return true;
}

void UhidServer::write(const void* event, size_t size) {
    if (::write(fd_, event, size) < 0) {
        // The kernel takes every event whole or not at all; a lost report is a lost report.
    }
}

void UhidServer::readable() {
    uhid_event event{};
    while (::read(fd_, &event, sizeof event) > 0) {
        HidEndpoint hid(device_);
        uhid_event reply{};
        if (event.type == UHID_GET_REPORT) {
            reply.type = UHID_GET_REPORT_REPLY;
            auto& r = reply.u.get_report_reply;
            // The kernel matches a reply to the waiting request by this id, so it goes back
            // unchanged.
            r.id = event.u.get_report.id;
            // The data starts with the report number, as hidraw hands it on.
            uint8_t report[6] = {event.u.get_report.rnum};
            // The id and a five-byte reply make r.size 6 on success. A type other than feature
            // gets EIO and size 0, so the copy below moves nothing.
            const bool ok = event.u.get_report.rtype == UHID_FEATURE_REPORT &&
                            hid.getFeature(report, sizeof report);
            r.err = ok ? 0 : EIO;
            r.size = ok ? sizeof report : 0;
            std::memcpy(r.data, report, r.size);
            write(&reply, sizeof reply);
        } else if (event.type == UHID_SET_REPORT) {
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = event.u.set_report.id;
            const auto& s = event.u.set_report;
            const bool ok = s.rtype == UHID_FEATURE_REPORT ? hid.setFeature(s.data, s.size)
                                                           : hid.setOutput(s.data, s.size);
            reply.u.set_report_reply.err = ok ? 0 : EIO;
            write(&reply, sizeof reply);
        } else if (event.type == UHID_OUTPUT) {
            // Output events have no reply in the uhid protocol, so the result is dropped.
            hid.setOutput(event.u.output.data, event.u.output.size);
        }
    }
}

void UhidServer::tick() {
    while (auto report = function_.takeInput()) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        // A longer report is cut to UHID_DATA_MAX, which keeps the copy below inside the event.
        event.u.input2.size =
            static_cast<uint16_t>(std::min(report->size(), size_t(UHID_DATA_MAX)));
        std::memcpy(event.u.input2.data, report->data(), event.u.input2.size);
        write(&event, sizeof event);
    }
}

}  // namespace kvsim::server
