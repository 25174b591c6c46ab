// The production sequence on the virtual clock: the library linked in, simulated controllers
// behind the in-process back end, and a host loop that plays the main window's part (device
// notices, the device-changed flag, arrivals routed to the running sequence).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/device_access.h"
#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"
#include "production/sequence.h"
#include "simulated_image.h"
#include "simulated_library.h"

namespace kvtest {

// What a run showed: the list as the page keeps it (the programming line rewritten in
// place), the busy notices, and the run's record.
class RecordingSequence : public kv::production::SequenceObserver {
  public:
    std::vector<std::string> rows;
    std::vector<std::pair<int, int>> notices;
    int starts = 0;
    int progressFirsts = 0;
    std::vector<int> positions;
    std::vector<kv::production::RunRecord> runs;
    std::vector<std::string> journalErrors;

    void listCleared() override { rows.clear(); }
    void line(const std::string& text) override { rows.push_back(text); }
    void progressLine(const std::string& text, bool first) override;
    void progressRange(int) override {}
    void progressPosition(int position) override { positions.push_back(position); }
    void busyNotice(int state, int dialog) override { notices.emplace_back(state, dialog); }
    void started() override { ++starts; }
    void finished(const kv::production::RunRecord& record, const std::string& error) override {
        runs.push_back(record);
        journalErrors.push_back(error);
    }

  private:
    int progressRow_ = -1;
};

// A controller with a 2.07 boot loader whose firmware the test files match.
inline constexpr const char* kStationConfig =
    "slaves = 0\nboot_letter = 1\nboot_major = 2\nboot_minor = 7\n";

class SequenceFixture : public ::testing::Test, protected SimulatedLibrary {
  protected:
    void SetUp() override;
    void TearDown() override;

    kvsim::Controller& addHid(const std::string& config = "");
    kvsim::Controller& addSerial(const std::string& config = "");
    // Detection and the refresh reads, as the main window does them.
    bool connect();
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // A firmware file the controller can start.
    std::string firmwareFile(size_t size = 3000);
    // A parameter file made from what the connected controller holds, with finger item 4
    // changed so that an update has something to write, for the firmware of firmwareFile().
    std::string parameterFile();

    // Starts a run and plays the host until it ends (or limitMs of virtual time passed).
    // The run's record, or an empty one when it did not end.
    const kv::production::RunRecord& run(const kv::production::StepSwitches& switches,
                                         uint64_t limitMs = 180000);
    // Runs the host loop for ms of virtual time, or until the sequence is idle.
    void host(uint64_t ms, bool untilIdle = true);
    std::string resultFolder() const { return dir.file("results"); }
    std::vector<std::string> journal() const;

    kv::ClockTimerService timers{clock};
    kv::binding::EntryPoints api = linkedEntryPoints();
    kv::binding::DeviceHoldings device;
    const kv::binding::DeviceAccess access = device.access(api);
    kv::testing::ScriptedPrompts prompts;
    kv::firmware::FirmwareLoader loader{prompts};
    kv::params::ParameterFileLocation parameterLocation;
    RecordingSequence observer;
    std::unique_ptr<kv::production::ProductionSequence> sequence;
    std::unique_ptr<kv::binding::NoticeQueue> notices;
    TempDir dir;
    std::string path;  // of the device added last
    int added = 0;
    std::time_t wallTime = 1767225600;  // 2026-01-01 00:00 UTC
};

}  // namespace kvtest
