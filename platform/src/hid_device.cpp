#include "hid_device.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "hid_reports.h"
#include "open_error.h"
#include "usb_location.h"

namespace kv::platform {

namespace {

void initHidOnce() {
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

struct HidCloser {
    void operator()(hid_device* d) const {
        if (d) hid_close(d);
    }
};
using HidPtr = std::unique_ptr<hid_device, HidCloser>;

// hidapi's error text (wide characters) as 8-bit text.
std::string hidErrorText(hid_device* device) {
    const wchar_t* text = hid_error(device);
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Feature and output reports go through one hidapi object, input reports through a second
// one on the same node: each keeps its own error text, so a reader thread and an exchange
// thread never touch the same hidapi state.
class HidapiDevice final : public Device {
  public:
    HidapiDevice(std::string path, HidPtr exchange)
        : path_(std::move(path)), exchange_(std::move(exchange)) {}

    bool setFeature(const uint8_t* data, size_t length) override {
        if (!data || length == 0) return false;
        std::lock_guard lock(exchangeMutex_);
        return checked(hid_send_feature_report(exchange_.get(), data, length) >= 0);
    }

    bool getFeature(uint8_t* data, size_t length) override {
        if (!data || length == 0) return false;
        std::lock_guard lock(exchangeMutex_);
        // The count includes the report id byte.
        return checked(hid_get_feature_report(exchange_.get(), data, length) > 0);
    }

    bool setOutput(const uint8_t* data, size_t length) override {
        if (!data || length == 0) return false;
        std::lock_guard lock(exchangeMutex_);
        return checked(hid_write(exchange_.get(), data, length) >= 0);
    }

    int readInput(uint8_t* data, size_t length, int timeoutMs) override {
        if (!data || length == 0) return -1;
        std::lock_guard lock(inputMutex_);
        if (!input_) {
            input_.reset(hid_open_path(path_.c_str()));
            if (!input_) return -1;
            // A descriptor that cannot be read leaves the reports as the node gives them.
            numbered_ = nodeNumbersReports(path_).value_or(true);
        }
        return readWithReportId(numbered_, data, length, [&](uint8_t* into, size_t room) {
            const int n = hid_read_timeout(input_.get(), into, room, timeoutMs < 0 ? 0 : timeoutMs);
            return n < 0 ? -1 : n;
        });
    }

    std::string hidPath() const override { return path_; }
    std::string lockPath() const override { return path_; }

  private:
    // Keeps hidapi's text of a failed exchange (called with the exchange mutex held).
    bool checked(bool ok) {
        if (!ok) setError(hidErrorText(exchange_.get()));
        return ok;
    }

    const std::string path_;
    std::mutex exchangeMutex_;
    HidPtr exchange_;
    std::mutex inputMutex_;
    HidPtr input_;
    bool numbered_ = true;  // whether the node's input reports start with their id
};

}  // namespace

std::vector<HidInterface> listSystemHid(uint16_t vendorId) {
    initHidOnce();
    std::vector<HidInterface> out;
    hid_device_info* list = hid_enumerate(vendorId, 0);
    if (!list) return out;
    udev* context = udev_new();
    std::set<std::string> seen;
    for (hid_device_info* info = list; info; info = info->next) {
        // hidapi lists a node once per usage pair.
        if (!info->path || !seen.insert(info->path).second) continue;
        HidInterface entry;
        entry.path = info->path;
        entry.vendorId = info->vendor_id;
        entry.productId = info->product_id;
        // A controller without a USB parent (I2C) is found by its bus location, at no port.
        auto parent = usbParentOfNode(context, entry.path);
        if (!parent) parent = busParentOfNode(context, entry.path);
        if (parent) {
            entry.parentId = parent->location;
            entry.portIndex = parent->portIndex;
            entry.manufacturer = parent->manufacturer;
        }
        out.push_back(std::move(entry));
    }
    if (context) udev_unref(context);
    hid_free_enumeration(list);
    return out;
}

std::shared_ptr<Device> openSystemHid(const std::string& path, std::string& error) {
    initHidOnce();
    HidPtr device(hid_open_path(path.c_str()));
    if (!device) {
        // hidapi keeps only a text; the node opened as hidapi does gives the errno.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        else
            error = openErrorText(path, errno);
        return nullptr;
    }
    return std::make_shared<HidapiDevice>(path, std::move(device));
}

}  // namespace kv::platform
