// Controllers on serial ports: enumeration at the probe rates and find by COM number.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "discovery/discovery.h"
#include "transport/exchange.h"

namespace kv::discovery {
namespace {

// Opens serial ports, sends identify commands and turns an answer into a device slot. The shared
// current device carries the work: beginSerialDevice fills it for the opened port, probing adds
// series, product and rate, and registerSlot takes it over before identifyDevice yields the model
// text. Enumeration tries several rates per port, while findSerial tries just the rate it is
// given. A port that fails at any step after opening has to be closed, and the current handle
// reset to kNoHandle.
constexpr int kStandardRates[] = {38400, 115200, 19200, 9600, 57600};
constexpr int kVegaRates[] = {19200, 9600};
// Ports after the sixteenth in the listing are not opened during enumeration.
constexpr size_t kMaxPorts = 16;

// Scope guard: the flag drops on any exit from the enumeration. The destructor writes false
// instead of the earlier value, so guards must not be nested.
struct EnumerationMode {
    EnumerationMode() { state().settings.enumerationMode = true; }
    ~EnumerationMode() { state().settings.enumerationMode = false; }
};

// The exchange works in place, so the answer overwrites the command. The reply parameter is
// written only on success.
bool probe(bool vega, Reply& reply) {
    uint8_t cmd[5] = {static_cast<uint8_t>(vega ? 0xF2 : 0xEE), 0, 0, 0, 0};
    if (exchange(cmd, cmd) != 1) return false;
    std::memcpy(reply.data(), cmd, 5);
    return true;
}

bool answersLyraPresence() {
    uint8_t cmd[5] = {0xFF, 0, 0, 0, 0};
    return exchange(cmd, cmd) == 1;
}

// Probes the open port at one rate; on success the current device describes the controller.
bool probeAtRate(bool vega, int rate, Reply& identify) {
    auto& cur = state().current;
    auto& io = state().backend();
    configureSerialPort(rate);
    if (cur.handle == kNoHandle) return false;
    cur.seriesFlags = vega ? kSeriesVega : kSeriesStandard;
    if (!probe(vega, identify)) {
        io.serialPurge(cur.handle);
        return false;
    }
    // The presence answer decides how the identify bytes are read. Lyra sends the product high
    // byte first: 0x17, 0x70 gives 256 * 23 + 112 = 6000.
    if (!vega) {
        if (answersLyraPresence()) {
            const int product = 256 * identify[1] + identify[2];
            if (product < 6000 || product > 6999) {
                io.serialPurge(cur.handle);
                return false;
            }
            cur.seriesFlags = kSeriesLyra;
            cur.productId = product;
        } else {
            if (!returnToMaster(identify)) {
                io.serialPurge(cur.handle);
                return false;
            }
            // Here the low byte comes first: 0xE8, 0x03 gives 232 + 256 * 3 = 1000. A product
            // outside the range rejects this rate, and the caller goes on to the next.
            const int product = identify[1] + 256 * identify[2];
            if (product < 1000 || product > 2999) {
                io.serialPurge(cur.handle);
                return false;
            }
            cur.productId = product;
        }
    }
    if (vega) cur.productId = 9000;
    cur.baudRate = rate;
    return true;
}

// The rate the port answered at last time first, then the fixed order without it.
std::vector<int> probeOrder(bool vega, std::optional<int> remembered) {
    const int* rates = vega ? kVegaRates : kStandardRates;
    const size_t count = vega ? std::size(kVegaRates) : std::size(kStandardRates);
    std::vector<int> order;
    // A remembered rate missing from the table is ignored, for example 115200 for Vega.
    if (remembered && std::find(rates, rates + count, *remembered) != rates + count)
        order.push_back(*remembered);
    // With 9600 remembered, the standard order becomes 9600, 38400, 115200, 19200, 57600. With
    // nothing remembered, the first table entry becomes the front and the rest follow, since the
    // table has no duplicates.
    for (size_t i = 0; i < count; ++i)
        if (order.empty() || rates[i] != order.front()) order.push_back(rates[i]);
    return order;
}

// Clears the fields a serial port has no value for, so nothing from the previously current device
// remains in them.
void beginSerialDevice(Handle h, const std::string& path) {
    auto& cur = state().current;
    cur.deviceType = kDeviceSerial;
    cur.handle = h;
    cur.devicePath = path.substr(0, kPathMax);
    cur.instanceId.clear();
    cur.reportIdFlag = 0;
    cur.portIndex = comNumber(path);
    cur.locationText.clear();
}

}  // namespace

// Reads at most two trailing digits, so stoi cannot overflow: COM7 gives 7, COM12 gives 12, and a
// name without a final digit gives -1.
int comNumber(const std::string& portName) {
    size_t end = portName.size();
    size_t begin = end;
    while (begin > 0 && end - begin < 2 && portName[begin - 1] >= '0' && portName[begin - 1] <= '9')
        --begin;
    if (begin == end) return -1;
    return std::stoi(portName.substr(begin, end - begin));
}

bool serialEnumeration(bool vega, const Found& found) {
    auto& s = state();
    auto& cur = s.current;
    auto& io = s.backend();
    closeSlots(kDeviceSerial);
    // The search rewrites the current device, so its old handle must be selected afresh.
    cur.handle = kNoHandle;
    cur.deviceType = kDeviceSerial;
    const auto ports = io.listSerialPorts();
    if (!ports) return false;
    EnumerationMode mode;
    const size_t count = std::min(ports->size(), kMaxPorts);
    for (size_t p = 0; p < count; ++p) {
        const std::string& path = (*ports)[p];
        const Handle h = io.openSerial(path);
        if (h == kNoHandle) {
            noteOpenFailure();
            continue;
        }
        beginSerialDevice(h, path);
        bool done = false;
        const auto remembered = io.rememberedRate(path);
        const auto rates = probeOrder(vega, remembered);
        for (size_t r = 0; r < rates.size() && !done && cur.handle != kNoHandle; ++r) {
            Reply identify;
            if (!probeAtRate(vega, rates[r], identify)) continue;
            // An empty optional also compares unequal, so a first success is stored too.
            if (remembered != rates[r]) io.rememberRate(path, rates[r]);
            // Leaving with done still false sends the port to the purge and close below.
            if (!registerSlot()) break;
            char model[20];
            identifyDevice(identify, model);
            if (found) found(cur.devicePath, model, cur.portIndex, cur.locationText);
            // The slot now keeps the open handle; clearing it here prevents the cleanup below from
            // closing it.
            cur.handle = kNoHandle;
            done = true;
        }
        if (!done && cur.handle != kNoHandle) {
            io.serialPurge(cur.handle);
            io.close(cur.handle);
            cur.handle = kNoHandle;
        }
    }
    // True means the ports could be listed, even if no controller answered.
    return true;
}

// Unlike enumeration, this leaves the existing serial slots open and does not consult or update
// the remembered rate.
Handle findSerial(int com, int rate, bool vega, char* model) {
    auto& s = state();
    auto& cur = s.current;
    auto& io = s.backend();
    // The search rewrites the current device, so its old handle must be selected afresh.
    cur.handle = kNoHandle;
    cur.deviceType = kDeviceSerial;
    const auto ports = io.listSerialPorts();
    if (!ports) return kNoHandle;
    std::string path;
    for (const std::string& port : *ports) {
        if (comNumber(port) == com) {
            path = port;
            break;
        }
    }
    if (path.empty()) return kNoHandle;
    const Handle h = io.openSerial(path);
    if (h == kNoHandle) {
        noteOpenFailure();
        return kNoHandle;
    }
    beginSerialDevice(h, path);
    configureSerialPort(rate);
    if (cur.handle == kNoHandle) return kNoHandle;
    cur.seriesFlags = vega ? kSeriesVega : kSeriesStandard;
    Reply identify;
    if (!probe(vega, identify)) {
        io.serialPurge(h);
        io.close(h);
        cur.handle = kNoHandle;
        return kNoHandle;
    }
    if (vega) {
        cur.productId = 9000;
    } else if (answersLyraPresence()) {
        cur.seriesFlags = kSeriesLyra;
        cur.productId = 256 * identify[1] + identify[2];
    } else {
        returnToMaster(identify);
        // The mask drops bit 15: bytes 0xE8, 0x83 give 0x83E8, which becomes 1000.
        cur.productId = (identify[1] + 256 * identify[2]) & 0x7FFF;
    }
    cur.baudRate = rate;
    cur.portIndex = com;
    if (!registerSlot()) {
        io.close(h);
        cur.handle = kNoHandle;
        return kNoHandle;
    }
    identifyDevice(identify, model);
    return h;
}

}  // namespace kv::discovery
