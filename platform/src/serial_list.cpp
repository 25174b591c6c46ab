/*
 * Lists the serial ports that look free for use. Names from the tty class folder are filtered by
 * prefix and sorted, then each port must pass checks for a device, console use, lock files, other
 * holders and finally a trial open. Opening comes last, so that a port already known to be taken
 * is not touched. A list in KV_SERIAL_PORTS replaces the scan altogether.
 */
#include "serial_list.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "open_files.h"
#include "text_util.h"

namespace kv::platform {

namespace fs = std::filesystem;

namespace {

// The position is also the sort group, and scanSerialPorts() relies on index 2 being ttyS.
constexpr const char* kPrefixes[] = {"ttyUSB", "ttyACM", "ttyS"};

// Index of the prefix the name starts with followed only by digits; -1 for other names.
int prefixIndex(const std::string& name) {
    // "ttyS" alone is too short and "ttySAC0" has letters after the prefix; neither matches.
    for (int i = 0; i < 3; ++i) {
        const std::string prefix = kPrefixes[i];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (std::all_of(name.begin() + prefix.size(), name.end(),
                        [](unsigned char c) { return std::isdigit(c); }))
            return i;
    }
    return -1;
}

// A file that cannot be read gives an empty list, which callers treat like an empty file.
std::vector<std::string> readWords(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

}  // namespace

// Collects the names the system console uses, so that the scan can leave those ports alone.
std::set<std::string> consoleNames(const std::string& ttyClassDir, const std::string& procDir) {
    std::set<std::string> out;
    std::vector<std::string> pending = readWords(ttyClassDir + "/console/active");
    // In "console=ttyS0,115200n8" the comma is at 13, and 13 - 8 gives the 5 characters "ttyS0".
    // Without a comma the count is still huge, so the rest of the word is taken. If nothing names
    // a console, ttyS0 is assumed to be one.
    if (pending.empty()) {
        // console=ttyS0,115200n8: the name before the options.
        for (const auto& word : readWords(procDir + "/cmdline"))
            if (word.rfind("console=", 0) == 0)
                pending.push_back(word.substr(8, word.find(',') - 8));
        if (pending.empty()) pending.push_back("ttyS0");
    }
    // "tty0" is the current virtual terminal and "console" the console itself: follow
    // their own "active" lists (bounded, the files may point at each other).
    for (int guard = 0; !pending.empty() && guard < 16; ++guard) {
        std::vector<std::string> next;
        for (const auto& name : pending) {
            // A name seen before is not followed again, which ends a cycle between the lists.
            if (!out.insert(name).second) continue;
            if (name == "console" || name == "tty0") {
                auto more = readWords(ttyClassDir + "/" + name + "/active");
                next.insert(next.end(), more.begin(), more.end());
            }
        }
        pending.swap(next);
    }
    return out;
}

// Decides whether a lock file's owner is alive. Content that yields no usable pid counts as held,
// so a doubtful port is left out.
bool lockFileHeld(const std::string& lockDir, const std::string& name) {
    std::ifstream in(lockDir + "/LCK.." + name, std::ios::binary);
    if (!in) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long pid = 0;
    std::istringstream text(content);
    if (!(text >> pid)) {
        // Old binary lock files hold the pid as a native int.
        int binary = 0;
        if (content.size() != sizeof binary) return true;
        std::copy(content.begin(), content.end(), reinterpret_cast<char*>(&binary));
        pid = binary;
    }
    // This must come before kill(), where zero and negative numbers address process groups.
    if (pid <= 0) return true;
    // Signal 0 only tests for existence. EPERM means the process exists but belongs to someone
    // else; with ESRCH the lock is stale and the port is free.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// O_NOCTTY keeps the port from becoming this process's controlling terminal, and O_NONBLOCK keeps
// open from waiting for a carrier.
bool systemNodeUsable(const std::string& devPath, bool checkType) {
    // A port opened by another process with TIOCEXCL refuses with EBUSY here.
    const int fd = ::open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The lock is only a test for another holder, and closing the descriptor releases it.
    bool usable = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (usable && checkType) {
        serial_struct info{};
        usable = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    }
    ::close(fd);
    return usable;
}

// A class folder that cannot be opened gives nullopt; an empty list means the scan found no free
// port.
std::optional<std::vector<std::string>> scanSerialPorts(const SerialScanSource& source) {
    std::error_code error;
    fs::directory_iterator it(source.ttyClassDir, error);
    if (error) return std::nullopt;
    struct Candidate {
        int group;
        unsigned long number;
        std::string name;
    };
    std::vector<Candidate> candidates;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        const std::string name = it->path().filename().string();
        const int group = prefixIndex(name);
        if (group < 0) continue;
        const size_t digits = std::string_view(kPrefixes[group]).size();
        // Numbers are compared as numbers, so ttyUSB2 comes before ttyUSB10. One too large for the
        // type stays 0.
        unsigned long number = 0;
        std::from_chars(name.data() + digits, name.data() + name.size(), number);
        candidates.push_back({group, number, name});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    const std::set<std::string> console = consoleNames(source.ttyClassDir, source.procDir);
    std::vector<std::string> ports;
    for (const auto& c : candidates) {
        const std::string sysDir = source.ttyClassDir + "/" + c.name;
        // A tty without a device link has no hardware behind it.
        if (!fs::exists(sysDir + "/device", error)) continue;
        if (console.count(c.name)) continue;
        if (lockFileHeld(source.lockDir, c.name)) continue;
        bool checkType = false;
        if (c.group == 2) {
            // Every 8250 slot has a device; the type tells whether a UART is there.
            auto type = readFirstLine(sysDir + "/type");
            if (type && !type->empty()) {
                // Type 0 is an empty slot. When sysfs gives no type, the driver is asked through
                // the opened node instead.
                if (*type == "0") continue;
            } else {
                checkType = true;
            }
        }
        const std::string devPath = source.devDir + "/" + c.name;
        // Held open by another process, even without a lock: not even opened to look.
        if (!otherProcessesHolding(devPath, source.procDir).empty()) continue;
        // Without a nodeUsable function the trial open is left out and the port is listed on the
        // earlier checks alone.
        if (source.nodeUsable && !source.nodeUsable(devPath, checkType)) continue;
        ports.push_back(devPath);
    }
    return ports;
}

std::optional<std::vector<std::string>> listSerialPortPaths() {
    // The listed paths are returned as they are, without the console, lock or holder checks.
    if (auto listed = environmentList("KV_SERIAL_PORTS")) return listed;
    SerialScanSource source;
    source.nodeUsable = systemNodeUsable;
    return scanSerialPorts(source);
}

}  // namespace kv::platform
