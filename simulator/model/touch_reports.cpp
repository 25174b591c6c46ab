// Touch reports of the simulated controller (see kvsim/touch.h).
#include <sstream>
#include <vector>

#include "kvsim/matrix.h"
#include "kvsim/states.h"
#include "kvsim/touch.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// The two causes are kept apart so that block() can tell when the last of them has ended.
struct BlockState {
    bool water = false;
    bool palm = false;
};

// A finger resting on the panel for a while: a report every kHoldReportMs until it lifts.
struct HoldState {
    bool active = false;
    int id = 0, x = 0, y = 0;
    uint64_t nextMs = 0, endMs = 0;
};
constexpr int kHoldReportMs = 10;

// Looks at the master's switches alone; those of the slaves have no effect on touch reports.
bool reporting(Controller& device) {
    const auto& scan = device.master().state<ScanState>();
    return device.present() && scan.scanning && scan.dataReport;
}

bool serialLink(const Controller& device) {
    return device.link() == Link::Serial || device.link() == Link::DriverSerial;
}

// One record as the transport carries it.
void send(Controller& device, uint8_t status, int x, int y) {
    // A report that falls into a switched-off period is lost, not kept for later.
    if (!reporting(device)) return;
    const auto ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    if (!serialLink(device)) {
        // Coordinates go low byte first: x = 300 is sent as 2C 01.
        device.pushInput({status, uint8_t(ux), uint8_t(ux >> 8), uint8_t(uy), uint8_t(uy >> 8)});
        return;
    }
    if (device.series() == Series::Vega) {
        // Touch and release only; coordinates in two 7-bit halves.
        const uint8_t head = (status & 0xF0) == 0x70 ? 0xF0 : 0xB0;
        // Here the high half comes first: x = 300 is sent as 02 2C, since 300 = 2 * 128 + 44.
        device.pushInput({static_cast<uint8_t>(head | (status & 0x0F)), uint8_t((ux >> 7) & 0x7F),
                          uint8_t(ux & 0x7F), uint8_t((uy >> 7) & 0x7F), uint8_t(uy & 0x7F)});
        return;
    }
    // Lyra frames carry touches and releases only.
    if (device.series() == Series::Lyra && (status & 0xF0) != 0x70 && (status & 0xF0) != 0x30)
        return;
    std::vector<uint8_t> frame = {status, uint8_t(ux), uint8_t(ux >> 8), uint8_t(uy),
                                  uint8_t(uy >> 8)};
    // Computed over the five bytes already in the frame, so it has to be added last.
    frame.push_back(checkByte(frame.data()));
    device.pushInput(std::move(frame));
}

uint8_t releaseStatus(const Controller& device, int id) {
    const uint8_t high = device.series() == Series::Lyra ? 0x30 : 0x40;
    return static_cast<uint8_t>(high | (id & 0x0F));
}

std::optional<bool> onOff(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

class TouchSubsystem final : public Subsystem {
  public:
    void install(Dispatch&) override {}
    // Clears the states without sending a release for a finger that was being held.
    void reset(Controller& device) override {
        device.shared<BlockState>() = {};
        device.shared<HoldState>() = {};
    }
};

}  // namespace

// The finger is recorded even if send() drops the report, so that release() can later find its
// position.
void touchAt(Controller& device, int id, int x, int y) {
    device.shared<MatrixState>().fingers[id] = {x, y};
    send(device, static_cast<uint8_t>(0x70 | (id & 0x0F)), x, y);
}

void release(Controller& device, int id) {
    auto& fingers = device.shared<MatrixState>().fingers;
    auto it = fingers.find(id);
    // The position is copied before erase() makes the iterator invalid. An id that is not down is
    // still reported, with the coordinates of a default Finger.
    const Finger last = it == fingers.end() ? Finger{} : it->second;
    if (it != fingers.end()) fingers.erase(it);
    send(device, releaseStatus(device, id), last.x, last.y);
}

void stroke(Controller& device, int id, int x0, int y0, int x1, int y1, int points) {
    for (int i = 0; i < points; ++i) {
        // Both end points are included: five points from 0 to 100 give 0, 25, 50, 75, 100. A
        // single point is handled apart because points - 1 would divide by zero.
        const int x = points == 1 ? x0 : x0 + (x1 - x0) * i / (points - 1);
        const int y = points == 1 ? y0 : y0 + (y1 - y0) * i / (points - 1);
        touchAt(device, id, x, y);
    }
    release(device, id);
}

// Sends the first report at once and leaves the rest, including the release, to tickTouches().
// There is one HoldState per device, so a new hold takes the place of the current one.
void hold(Controller& device, int id, int x, int y, int ms) {
    const uint64_t now = device.clock().nowMs();
    device.shared<HoldState>() = {true, id, x, y, now + kHoldReportMs, now + uint64_t(ms)};
    touchAt(device, id, x, y);
}

void tickTouches(Controller& device) {
    auto& h = device.shared<HoldState>();
    if (!h.active) return;
    const uint64_t now = device.clock().nowMs();
    // Catches up on reports that fell due since the last tick. A hold of 25 ms begun at 1000
    // reports at 1000, 1010 and 1020; a single late tick at 1030 sends the last two together and
    // then the release.
    for (; h.nextMs < h.endMs && h.nextMs <= now; h.nextMs += kHoldReportMs)
        touchAt(device, h.id, h.x, h.y);
    if (now >= h.endMs) {
        h.active = false;
        release(device, h.id);
    }
}

void block(Controller& device, TouchBlock cause, bool on) {
    auto& b = device.shared<BlockState>();
    // Read before the flag changes, so that switching off a cause that was not on sends nothing.
    const bool wasBlocked = b.water || b.palm;
    (cause == TouchBlock::Water ? b.water : b.palm) = on;
    if (on) {
        // Sent on every switch-on, with the cause in y: 1 for water, 2 for palm. The matching 0x0A
        // waits until neither cause is left.
        send(device, 0x8A, 0, cause == TouchBlock::Water ? 1 : 2);
    } else if (wasBlocked && !b.water && !b.palm) {
        send(device, 0x0A, 0, 0);
    }
}

// The result has three forms: nullopt when the first word is not a touch command, an empty string
// when it was carried out, and otherwise the message to show.
std::optional<std::string> touchControl(Controller& device, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "water" || word == "palm") {
        std::string arg;
        in >> arg;
        auto on = onOff(arg);
        if (!on) return word + " takes on or off";
        block(device, word == "water" ? TouchBlock::Water : TouchBlock::Palm, *on);
        return std::string();
    }
    if (word != "touch" && word != "release" && word != "stroke" && word != "hold")
        return std::nullopt;
    std::vector<int64_t> n;
    std::string arg;
    while (in >> arg) {
        auto v = parseNumber(arg);
        if (!v || *v < 0 || *v > 0xFFFF) return "not a coordinate: " + arg;
        n.push_back(*v);
    }
    // A missing ID counts as 0, and a given one is cut to its low four bits, so 17 becomes 1.
    auto id = [&](size_t at) { return n.size() > at ? static_cast<int>(n[at] & 0x0F) : 0; };
    if (word == "touch") {
        if (n.size() < 2 || n.size() > 3) return std::string("touch takes X Y [ID]");
        touchAt(device, id(2), int(n[0]), int(n[1]));
    } else if (word == "hold") {
        if (n.size() < 3 || n.size() > 4) return std::string("hold takes X Y MS [ID]");
        hold(device, id(3), int(n[0]), int(n[1]), int(n[2]));
    } else if (word == "release") {
        if (n.size() > 1) return std::string("release takes [ID]");
        release(device, id(0));
    } else {
        // At least one point is required, since with none stroke() would send a release without a
        // touch.
        if (n.size() < 5 || n.size() > 6 || n[4] < 1)
            return std::string("stroke takes X0 Y0 X1 Y1 POINTS [ID]");
        stroke(device, id(5), int(n[0]), int(n[1]), int(n[2]), int(n[3]), int(n[4]));
    }
    return std::string();
}

std::unique_ptr<Subsystem> makeTouchReports() {
    return std::make_unique<TouchSubsystem>();
}

}  // namespace kvsim
