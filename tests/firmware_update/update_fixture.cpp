#include "update_fixture.h"

#include "kvsim/config.h"

namespace kvtest {

using kv::firmware::testing::ImageSpec;

std::vector<std::string> RecordingObserver::texts() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == Event::Status) out.push_back(e.text);
    return out;
}

std::vector<int> RecordingObserver::values(Event::Kind kind) const {
    std::vector<int> out;
    for (const auto& e : events)
        if (e.kind == kind) out.push_back(e.value);
    return out;
}

int RecordingObserver::result() const {
    // Searched from the back, so the latest Finished event counts. Its value is 0 or 1, which
    // keeps -1 free for an update that never reported an end.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->kind == Event::Finished) return it->value;
    return -1;
}

ImageSpec masterImage(size_t size, uint8_t seed, uint16_t product) {
    return simulatedImage(size, seed, product);
}

ImageSpec slaveImage(size_t size, uint8_t seed, uint16_t product) {
    return simulatedImage(size, seed, product, true);
}

void UpdateFixture::SetUp() {
    notices = std::make_unique<kv::binding::NoticeQueue>(api);
    ASSERT_TRUE(notices->registerNotices());
}

void UpdateFixture::TearDown() {
    // The engine was built on the loader, timers and observer, so it goes while they still exist.
    engine.reset();
    notices.reset();
}

// A text that does not parse is recorded as a failure, but a default configuration is still
// returned because the callers need a controller to refer to.
static kvsim::Config parsed(const std::string& text) {
    auto c = kvsim::Config::parse(text);
    EXPECT_TRUE(c) << text;
    return c ? *c : kvsim::Config{};
}

kvsim::Controller& UpdateFixture::addHid(const std::string& config) {
    // The counter is shared with addSerial, so a HID controller followed by a serial one gives
    // /dev/hidraw0 and /dev/ttySIM1. The test's text follows the base text so that its "slaves =
    // 2" can replace the "slaves = 0" there.
    path = "/dev/hidraw" + std::to_string(added++);
    return sim->addHid({.path = path}, parsed(kBaseConfig + config));
}

kvsim::Controller& UpdateFixture::addSerial(const std::string& config) {
    path = "/dev/ttySIM" + std::to_string(added++);
    return sim->addSerial({.path = path}, parsed(kBaseConfig + config));
}

bool UpdateFixture::connect() {
    if (!kv::binding::detectDevice(device.access(api), [this](int ms) { clock.sleepMs(ms); }) ||
        !kv::binding::readDevice(device.access(api)))
        return false;
    kv::binding::deriveFlags(device, device.info);
    return true;
}

std::string UpdateFixture::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string file = dir.file(name);
    EXPECT_TRUE(kv::firmware::testing::writeFile(file, bytes));
    return file;
}

void UpdateFixture::run(uint64_t ms) {
    const uint64_t end = clock.nowMs() + ms;
    // The loop relies on advance() moving the clock it tests. Time goes in steps of 10 ms, so 25
    // ms takes three steps. Notices are passed on after the pump, and the loop ends early once the
    // engine stops running.
    while (clock.nowMs() < end) {
        timers.advance(10);
        sim->pump();
        if (!engine) continue;
        kv::firmware::passNotices(*engine, *notices, device);
        if (!engine->running()) return;
    }
}

int UpdateFixture::update(const std::string& file, kv::firmware::OutputForm form,
                          uint64_t limitMs) {
    // Without this, result() could return the end of an earlier update when this one runs into
    // limitMs.
    observer.events.clear();
    engine = std::make_unique<kv::firmware::UpdateEngine>(
        kv::firmware::UpdateSetup{access, loader, timers, observer, form});
    loader.setFileName(file);
    engine->start();
    run(limitMs);
    return observer.result();
}

std::vector<UpdateFixture::Sent> UpdateFixture::sent() const {
    std::vector<Sent> out;
    for (const auto& call : sim->log()) {
        if (!call.ok) continue;
        // Six bytes are the report id and a five-byte command; feature reports of other lengths
        // are left out.
        if (call.op == kvsim::Op::SetFeature && call.bytes.size() == 6) {
            out.push_back({false, {call.bytes.begin() + 1, call.bytes.end()}});
        } else if (call.op == kvsim::Op::SetOutput && !call.bytes.empty()) {
            out.push_back({true, {call.bytes.begin() + 1, call.bytes.end()}});
        } else if (call.op == kvsim::Op::SerialWrite) {
            // Serial commands take six bytes each, of which the first five are kept to match the
            // HID form. A write of 12 bytes gives two entries, and an incomplete group at the end
            // is dropped.
            for (size_t i = 0; i + 6 <= call.bytes.size(); i += 6)
                out.push_back({false, {call.bytes.begin() + i, call.bytes.begin() + i + 5}});
        }
    }
    return out;
}

std::vector<std::vector<uint8_t>> UpdateFixture::commandsWith(uint8_t opcode) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : sent())
        if (!s.report && s.opcode() == opcode) out.push_back(s.bytes);
    return out;
}

}  // namespace kvtest
