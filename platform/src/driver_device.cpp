/*
 * Carries driver requests to a character device through ioctl and looks up driver settings in an
 * ini file. openSystemDriver turns a path into a DriverDevice, which owns the descriptor until it
 * is destroyed; request then passes input and output through one temporary buffer. The settings
 * need no open device: driverServiceSetting picks the file and findIniValue scans it afresh on
 * each call.
 */
#include "driver_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "open_error.h"
#include "text_util.h"

namespace kv::platform {

namespace {

class DriverDevice final : public Device {
  public:
    DriverDevice(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~DriverDevice() override { ::close(fd_); }

    int descriptor() const override { return fd_; }
    std::string lockPath() const override { return path_; }

    bool request(uint32_t code, const void* in, size_t inLength, void* out, size_t outLength,
                 size_t* returned) override {
        if (returned) *returned = 0;
        if ((inLength && !in) || (outLength && !out)) return false;
        // Sized for the larger direction, and at least one byte so that a request without data
        // still has a buffer to point to: 4 bytes in and 16 out give 16, the last 12 zero.
        std::vector<uint8_t> buffer(std::max<size_t>({inLength, outLength, 1}), 0);
        if (inLength) std::memcpy(buffer.data(), in, inLength);
        int result;
        do {
            result = ::ioctl(fd_, static_cast<unsigned long>(code), buffer.data());
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            setError(std::strerror(errno));
            return false;
        }
        // The driver's count is capped at the caller's room: a result of 20 with outLength 16
        // copies and reports 16.
        const size_t count = std::min(static_cast<size_t>(result), outLength);
        if (count) std::memcpy(out, buffer.data(), count);
        if (returned) *returned = count;
        return true;
    }

  private:
    const int fd_;
    const std::string path_;
};

}  // namespace

std::shared_ptr<Device> openSystemDriver(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = openErrorText(path, errno);
        return nullptr;
    }
    return std::make_shared<DriverDevice>(fd, path);
}

std::optional<std::string> findIniValue(std::istream& in, const std::string& section,
                                        const std::string& name) {
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[') {
            // A header without its ']' matches no section, so the keys below it are skipped until
            // a matching header comes.
            const size_t close = text.find(']');
            inSection = close != std::string_view::npos &&
                        equalsNoCase(trim(text.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos || !equalsNoCase(trim(text.substr(0, eq)), name)) continue;
        std::string_view value = trim(text.substr(eq + 1));
        // Blanks outside the quotes are already trimmed, those inside survive; a lone quote is too
        // short to be a pair and stays.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> driverServiceSetting(const std::string& key, const std::string& name) {
    const char* override = std::getenv("KV_DRIVER_SERVICE_FILE");
    std::ifstream in(override ? override : "/etc/kvhidusb.conf");
    if (!in) return std::nullopt;
    return findIniValue(in, key, name);
}

}  // namespace kv::platform
