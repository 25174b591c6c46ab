// A firmware update on the virtual clock: the library linked in, simulated controllers
// behind the in-process back end, the engine on a timer service over the same clock, and
// a host loop that plays the main window's part (device notices, the device-changed flag).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding/detect.h"
#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "firmware/testing/firmware_file_builder.h"
#include "firmware/update_run.h"
#include "kvsim/boot_loader.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"
#include "simulated_image.h"
#include "simulated_library.h"

namespace kvtest {

using kv::firmware::StatusKind;

struct Event {
    enum Kind { Status, Range, Position, Versions, Started, Controls, Busy, Finished };
    Kind kind;
    std::string text = {};
    int value = 0;
    StatusKind status = StatusKind::Message;
};

class RecordingObserver : public kv::firmware::UpdateObserver {
  public:
    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;

    void status(const std::string& text, StatusKind kind) override {
        add({Event::Status, text, 0, kind});
    }
    void progressRange(int maximum) override { add({Event::Range, "", maximum}); }
    void progressPosition(int position) override { add({Event::Position, "", position}); }
    void fileVersions(const kv::firmware::FileVersions& v) override {
        add({Event::Versions, v.master + (v.showSlave ? "|" + v.slave : ""), v.loaded});
    }
    void started() override { add({Event::Started}); }
    void controlsEnabled(bool enabled) override { add({Event::Controls, "", enabled}); }
    void busy(bool busy) override { add({Event::Busy, "", busy}); }
    void finished(bool ok) override { add({Event::Finished, "", ok}); }

    std::vector<std::string> texts() const;
    std::vector<int> values(Event::Kind kind) const;
    // The result of the update, or -1 while none was reported.
    int result() const;

  private:
    void add(Event e) {
        events.push_back(e);
        if (onEvent) onEvent(events.back());
    }
};

// A controller with a 2.07 boot loader, boot letter 1 (matching the image sub type) and no
// slaves unless the text says otherwise.
inline constexpr const char* kBaseConfig =
    "slaves = 0\nboot_letter = 1\nboot_major = 2\nboot_minor = 7\n";

// The image spec of a master image of the given size whose data the simulated controller
// can start (product 3500, sub type 1, version 3.4, variant 5, build 99).
kv::firmware::testing::ImageSpec masterImage(size_t size, uint8_t seed = 0,
                                             uint16_t product = 3500);
kv::firmware::testing::ImageSpec slaveImage(size_t size, uint8_t seed = 1, uint16_t product = 3500);

class UpdateFixture : public ::testing::Test, protected SimulatedLibrary {
  protected:
    void SetUp() override;
    void TearDown() override;

    kvsim::Controller& addHid(const std::string& config);
    kvsim::Controller& addSerial(const std::string& config);
    // Detection and the refresh reads, as the main window does them.
    bool connect();
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // Runs the update of file to its end (or until limitMs of virtual time have passed);
    // the observer's result.
    int update(const std::string& file,
               kv::firmware::OutputForm form = kv::firmware::OutputForm::FieldUpdate,
               uint64_t limitMs = 120000);
    // Runs the host loop for ms of virtual time.
    void run(uint64_t ms);

    // What the library sent, in order, from the transport log: five-byte commands and
    // output reports (without the report id).
    struct Sent {
        bool report = false;
        std::vector<uint8_t> bytes;
        uint8_t opcode() const { return bytes.empty() ? 0 : bytes[0]; }
    };
    std::vector<Sent> sent() const;
    std::vector<std::vector<uint8_t>> commandsWith(uint8_t opcode) const;
    std::string masterText() const { return device.versions.texts[0]; }

    kv::ClockTimerService timers{clock};
    kv::binding::EntryPoints api = linkedEntryPoints();
    kv::binding::DeviceHoldings device;
    const kv::binding::DeviceAccess access = device.access(api);
    kv::testing::ScriptedPrompts prompts;
    kv::firmware::FirmwareLoader loader{prompts};
    RecordingObserver observer;
    std::unique_ptr<kv::firmware::UpdateEngine> engine;
    std::unique_ptr<kv::binding::NoticeQueue> notices;
    TempDir dir;
    std::string path;  // of the device added last
    int added = 0;
};

}  // namespace kvtest
