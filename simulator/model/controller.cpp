/*
 * Runs one simulated device: commands go to the subsystems' handlers, one reply waits for the
 * host, and a reset can take the device off the bus. Construction lets the subsystems register
 * handlers in dispatch_, then set up their state. submit passes a command through the fault
 * settings to dispatch_ and leaves the answer in pending_, where readReply finds it. Presence
 * depends on that too, as a reset waits for the reply's delivery. No timer runs here: absence
 * begins and ends when present is called.
 */
#include "kvsim/controller.h"

#include <algorithm>

#include "subsystem_list.h"

namespace kvsim {
namespace {

// A reset's reply is fetched by the host before the device drops off the bus; with the
// reply switch off nobody fetches it, so the device goes at the latest after this long.
constexpr uint64_t kResetReplyGraceMs = 50;

// An unknown name runs as a standard controller; configProblems reports it.
Series seriesOf(const Config& config) {
    std::string text = config.get("series", "standard");
    if (text == "lyra") return Series::Lyra;
    if (text == "vega") return Series::Vega;
    return Series::Standard;
}

// A trailing * matches by prefix: for "panel_page.*" the first 11 characters must agree, so
// "panel_page.2" fits and a key shorter than the prefix does not.
bool keyMatches(const KeyInfo& info, const std::string& key) {
    if (!info.key.empty() && info.key.back() == '*') {
        return key.compare(0, info.key.size() - 1, info.key, 0, info.key.size() - 1) == 0;
    }
    return key == info.key;
}

}  // namespace

Controller::Controller(Config config, Link link, kv::platform::Clock* clock)
    : config_(std::move(config)),
      series_(seriesOf(config_)),
      link_(link),
      clock_(clock ? clock : &kv::platform::systemClock()) {
    int defaultSlaves = series_ == Series::Standard ? 1 : 0;
    const int64_t wanted = config_.number("slaves", defaultSlaves);
    if (wanted < 0 || wanted > 4) reportProblem("slaves: must be 0..4");
    const int slaves = static_cast<int>(std::clamp<int64_t>(wanted, 0, 4));
    // Unit 0 comes on top of the slaves, hence <=: slaves = 1 gives units 0 and 1, while 7 is
    // reported, clamped to 4 and gives five units.
    for (int i = 0; i <= slaves; ++i) units_.push_back(std::make_unique<Unit>(i));
    for (const auto& sub : subsystems()) sub->install(dispatch_);
    // The units must exist by now, since subsystems set up state per unit. They run in list order,
    // so one that reads another's state sees only what earlier ones have set.
    for (const auto& sub : subsystems()) sub->configure(*this);
}

Controller::~Controller() = default;

std::vector<KeyInfo> Controller::knownKeys() {
    std::vector<KeyInfo> keys;
    for (const auto& sub : subsystems()) {
        for (auto& k : sub->keys()) keys.push_back(std::move(k));
    }
    return keys;
}

std::vector<std::string> Controller::configProblems() const {
    std::vector<std::string> problems = config_.problems();
    problems.insert(problems.end(), problems_.begin(), problems_.end());
    std::string series = config_.get("series", "standard");
    if (series != "standard" && series != "lyra" && series != "vega") {
        problems.push_back("series: expected standard, lyra or vega: " + series);
    }
    auto keys = knownKeys();
    for (const auto& [key, value] : config_.entries()) {
        std::string plain = key;
        // "slave2.panel_page.0" is looked up as "panel_page.0" and must be a per-unit key. The
        // size test demands at least one character after the dot.
        if (key.rfind("slave", 0) == 0 && key.size() > 7 && key[5] >= '1' && key[5] <= '4' &&
            key[6] == '.') {
            plain = key.substr(7);
            bool ok = std::any_of(keys.begin(), keys.end(), [&](const KeyInfo& k) {
                return k.perUnit && keyMatches(k, plain);
            });
            if (!ok) problems.push_back(key + ": not a per-controller key");
            continue;
        }
        bool ok = std::any_of(keys.begin(), keys.end(),
                              [&](const KeyInfo& k) { return keyMatches(k, plain); });
        if (!ok) problems.push_back(key + ": unknown key");
    }
    // A value read for several controllers is reported once.
    std::vector<std::string> unique;
    for (auto& p : problems) {
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    }
    return unique;
}

void Controller::submit(const Bytes5& command) {
    ++commandCount_;
    bulk_.stop();
    // Cleared before dispatch, so an unread reply is lost and a reset requested by this command
    // cannot mistake an earlier delivery for its own.
    pending_ = Pending{};
    int answering = routed_ < unitCount() ? routed_ : 0;
    Request request{*this, unit(answering), command};
    Response response = Response::silent();
    // A dropped command returns before the other faults, so it uses up none of their counts.
    if (auto dropped = faults_.dropOpcode.find(command[0]);
        dropped != faults_.dropOpcode.end() && dropped->second > 0) {
        --dropped->second;  // neither carried out nor answered
        return;
    }
    if (faults_.rejectNext > 0) {
        --faults_.rejectNext;
        response = Response::reject(request);
    } else if (faults_.rejectOpcodes.count(command[0])) {
        response = Response::reject(request);
    } else {
        response = dispatch_.command(request);
    }
    if (response.kind() != Response::Kind::Reply) return;
    // Unlike a drop, the command has been carried out here; only its reply vanishes. Silent
    // commands don't count.
    if (faults_.loseNext > 0) {
        --faults_.loseNext;
        return;
    }
    pending_.bytes = response.bytes();
    pending_.readsLeft = faults_.slowReads;
    pending_.readyAt = clock_->nowMs() + static_cast<uint64_t>(std::max(0, faults_.slowMs));
    if (faults_.corruptCheckNext > 0) {
        --faults_.corruptCheckNext;
        pending_.corruptCheck = true;
    }
}

// The reply stays in pending_ after delivery, so further reads return the same bytes until the
// next submit. With slowReads = 2 the first two reads come back empty, and the third succeeds once
// readyAt is reached.
std::optional<Bytes5> Controller::readReply() {
    if (!pending_.bytes) return std::nullopt;
    if (pending_.readsLeft > 0) {
        --pending_.readsLeft;
        return std::nullopt;
    }
    if (clock_->nowMs() < pending_.readyAt) return std::nullopt;
    pending_.delivered = true;
    return pending_.bytes;
}

bool Controller::takeCorruptCheck() {
    bool corrupt = pending_.corruptCheck;
    pending_.corruptCheck = false;
    return corrupt;
}

void Controller::pushInput(std::vector<uint8_t> report) {
    input_.push_back(std::move(report));
    if (inputListener_) inputListener_();
}

std::optional<std::vector<uint8_t>> Controller::takeInput() {
    if (input_.empty()) return std::nullopt;
    auto report = std::move(input_.front());
    input_.erase(input_.begin());
    return report;
}

// Changes state as well as reporting it. With reset_ms 300, a reset at 1000 whose reply is never
// read makes a call at 1050 start the absence, which lasts until 1350; a later call shifts the end
// accordingly.
bool Controller::present() {
    uint64_t now = clock_->nowMs();
    if (resetDisappearArmed_ && (pending_.delivered || now >= resetAt_ + kResetReplyGraceMs)) {
        resetDisappearArmed_ = false;
        if (!unplugged_) ++generation_;
        absentForReset_ = true;
        absentUntil_ =
            now + static_cast<uint64_t>(std::max<int64_t>(0, config_.number("reset_ms", 300)));
    }
    if (absentForReset_ && now >= absentUntil_) absentForReset_ = false;
    return !unplugged_ && !absentForReset_;
}

void Controller::unplug() {
    // A device already away for a reset had its generation raised then, so it isn't raised twice.
    if (present()) ++generation_;
    unplugged_ = true;
    resetDisappearArmed_ = false;
    absentForReset_ = false;
}

void Controller::plug() {
    if (!unplugged_) return;
    unplugged_ = false;
    input_.clear();
    pending_ = Pending{};
    resetAll();
}

// With reset_ms 0, or on a serial link, the state is reset but the device never leaves the bus.
void Controller::requestReset() {
    resetAll();
    if (isUsb(link_) && config_.number("reset_ms", 300) > 0) {
        resetDisappearArmed_ = true;
        resetAt_ = clock_->nowMs();
    }
}

// Leaves pending_ alone so that a reset command's reply can still be fetched; plug clears it
// itself.
void Controller::resetAll() {
    routed_ = 0;
    bulk_.stop();
    for (const auto& sub : subsystems()) sub->reset(*this);
}

Config Controller::saveState() const {
    Config state;
    for (const auto& sub : subsystems()) sub->save(*this, state);
    return state;
}

void Controller::restoreState(const Config& state) {
    for (const auto& sub : subsystems()) sub->restore(*this, state);
    // Comes last, so changes marked while restoring don't count as unsaved.
    dirty_ = false;
}

}  // namespace kvsim
