/*
 * Lets tests run the production sequence against simulated controllers on a virtual clock. A test
 * adds a controller, calls connect() to fill the device holdings, writes the files it needs and
 * calls run(), which starts the sequence and leaves the rest to host(). That loop moves the
 * timers, pumps the simulator and hands notices on until the sequence is idle or the time is up.
 * Runs of one test share the sequence, the device holdings and the observer, so a later run starts
 * from what an earlier one left.
 */
#include "sequence_fixture.h"

#include <fstream>
#include <sstream>

#include "firmware/testing/firmware_file_builder.h"
#include "kvsim/config.h"
#include "parameters/parameter_file.h"

namespace kvtest {

void RecordingSequence::progressLine(const std::string& text, bool first) {
    // The index is also checked against the list, because listCleared() empties rows but leaves
    // progressRow_ alone. With 2 rows present the line goes in at index 2, and later calls rewrite
    // that row.
    if (first || progressRow_ < 0 || progressRow_ >= static_cast<int>(rows.size())) {
        ++progressFirsts;
        progressRow_ = static_cast<int>(rows.size());
        rows.push_back(text);
        return;
    }
    rows[static_cast<size_t>(progressRow_)] = text;
}

void SequenceFixture::SetUp() {
    notices = std::make_unique<kv::binding::NoticeQueue>(api);
    ASSERT_TRUE(notices->registerNotices());
    ASSERT_EQ(api.SetupParameterFunctionPointer(&device.table), 1);
}

void SequenceFixture::TearDown() {
    sequence.reset();
    notices.reset();
}

static kvsim::Config parsed(const std::string& text) {
    auto c = kvsim::Config::parse(text);
    EXPECT_TRUE(c) << text;
    return c ? *c : kvsim::Config{};
}

kvsim::Controller& SequenceFixture::addHid(const std::string& config) {
    path = "/dev/hidraw" + std::to_string(added++);
    return sim->addHid({.path = path}, parsed(kStationConfig + config));
}

kvsim::Controller& SequenceFixture::addSerial(const std::string& config) {
    path = "/dev/ttySIM" + std::to_string(added++);
    return sim->addSerial({.path = path}, parsed(kStationConfig + config));
}

bool SequenceFixture::connect() {
    if (!kv::binding::detectDevice(device.access(api), [this](int ms) { clock.sleepMs(ms); }) ||
        !kv::binding::readDevice(device.access(api)))
        return false;
    kv::binding::deriveFlags(device, device.info);
    return true;
}

std::string SequenceFixture::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string file = dir.file(name);
    EXPECT_TRUE(kv::firmware::testing::writeFile(file, bytes));
    return file;
}

std::string SequenceFixture::firmwareFile(size_t size) {
    return writeFile("fw.kvf", kv::firmware::testing::programmingFile(simulatedImage(size)));
}

std::string SequenceFixture::parameterFile() {
    EXPECT_TRUE(kv::params::ReadAllGroups(access, prompts));
    kv::params::ParameterState state = device.parameters;
    auto& item = state.records.finger.item4;
    EXPECT_TRUE(item.supported);
    // Whatever the controller holds, the file differs from it: 3 becomes 4, and anything else
    // becomes 3.
    item.value = item.value == 3 ? 4 : 3;
    // Made on a controller that runs the firmware of firmwareFile().
    KVFirmwareInfo identity = device.info;
    identity.letter = 1;
    identity.variant = 5;
    identity.major = 3;
    identity.minor = 4;
    identity.build = 99;
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(kv::params::WriteParameterFile(out, identity, state.records));
    const std::string bytes = out.str();
    return writeFile("set.kvp", std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void SequenceFixture::host(uint64_t ms, bool untilIdle) {
    const uint64_t end = clock.nowMs() + ms;
    while (clock.nowMs() < end) {
        timers.advance(10);
        sim->pump();
        for (auto change : notices->take()) {
            device.changed = true;
            if (change == kv::binding::DeviceChange::Arrival && sequence && sequence->running())
                sequence->onArrival();
        }
        // Checked at the end of a turn, so a sequence that is already idle still gets one.
        if (untilIdle && sequence && !sequence->running()) return;
    }
}

const kv::production::RunRecord& SequenceFixture::run(const kv::production::StepSwitches& switches,
                                                      uint64_t limitMs) {
    if (!sequence) {
        sequence =
            std::make_unique<kv::production::ProductionSequence>(kv::production::SequenceSetup{
                access, loader, parameterLocation, prompts, timers, observer, dir.path(),
                "station-1", [this] { return wallTime; }});
    }
    // Counted before start(), so a run that ends inside that call is still seen as new.
    const size_t before = observer.runs.size();
    sequence->start({switches, resultFolder(), "B42"});
    host(limitMs);
    static const kv::production::RunRecord none;
    // The reference points into observer.runs, whose storage a later run may move, so copy what
    // must outlive the next call.
    return observer.runs.size() > before ? observer.runs.back() : none;
}

std::vector<std::string> SequenceFixture::journal() const {
    std::ifstream in(resultFolder() + "/results.jsonl");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace kvtest
