#include "run_calibration.h"

#include <cstring>
#include <optional>
#include <string>

#include "calibration/calibration_dialog.h"
#include "common/record_stamp.h"
#include "library/touch_events.h"

namespace kv::shell {
namespace {

using calibration::Range;

// Words 0..3 are xMin, xMax, yMin and yMax; putRange must keep the same order, or a range read and
// written back would change.
Range rangeOf(const KVCoordinate& c) {
    return {c.word[0].value, c.word[1].value, c.word[2].value, c.word[3].value};
}

void putRange(KVCoordinate& c, const Range& r) {
    c.word[0].value = r.xMin;
    c.word[1].value = r.xMax;
    c.word[2].value = r.yMin;
    c.word[3].value = r.yMax;
}

// Writes through the coordinate record: only word items 0..3 while the run holds its item
// mask at 15. While the window waits for touches the serial readers run (a serial
// controller reports touches only then): the run starts one for its controller whoever else
// runs readers (a draw window opened before the controller was found runs none for it), and
// they stop for every exchange, as they read the port the commands are answered on. At the
// end a running draw window keeps them (it wants the touches too and stops them itself),
// and the exchanges that follow still pause them.
class RecordDevice final : public calibration::CalibrationDevice {
  public:
    RecordDevice(const binding::DeviceAccess& access, KVCoordinate& record)
        : api_(access.api), table_(access.table), device_(access.handle), record_(record) {}
    void listen(bool on) {
        if (on) {
            callEntry(api_.CreateComPortTouchNotify);
            listening_ = true;
        } else if (!touchRouting().drawWindowRunning) {
            callEntry(api_.CloseComPortTouchNotify);
            listening_ = false;
        }
    }
    void lock(bool on) {
        exchange([&] { return callEntry(table_.ParameterUpdateLock, device_, on ? 1 : 0) != 0; });
    }
    bool preSetup() override {
        return exchange([&] { return callEntry(table_.CalibrationPreSetup, device_) != 0; });
    }
    void writeRange(const Range& range) override {
        putRange(record_, range);
        exchange([&] { return callEntry(table_.SetParameterCoordinate, device_, &record_) != 0; });
    }
    void activate() override {
        exchange([&] { return callEntry(table_.ActivateCalibrationParameter, device_) != 0; });
    }

  private:
    template <class Call>
    bool exchange(Call call) {
        // listening_ keeps its value during the pause and tells whether readers must be started
        // again. lock() is called while not listening, so it pauses nothing; a range written while
        // the window waits for touches stops and restarts them.
        const bool paused = listening_;
        if (paused) callEntry(api_.CloseComPortTouchNotify);
        const bool ok = call();
        if (paused) callEntry(api_.CreateComPortTouchNotify);
        return ok;
    }

    const binding::EntryPoints& api_;
    const KVParameterFunctionTable& table_;
    const KVHandle device_;
    KVCoordinate& record_;
    bool listening_ = false;
};

// Which controller a cut-off run had written to.
struct Identity {
    std::string model;
    KVVersionRecordA versions{};
    bool operator==(const Identity& o) const {
        // The version records are compared byte by byte, so a single differing byte makes it
        // another controller.
        return model == o.model && std::memcmp(&versions, &o.versions, sizeof versions) == 0;
    }
};

Identity identityOf(const binding::DeviceFacts& d) {
    return {d.model, d.versions};
}

struct PendingRestore {
    Range saved;
    Identity controller;
};
// Outlives the run that set it; empty unless a controller was lost after a new range had been
// written.
std::optional<PendingRestore> pendingRestore;

// Word items 0..3 as the controller holds them; nothing when it does not give them.
std::optional<Range> readRange(const KVParameterFunctionTable& table, KVHandle device,
                               KVCoordinate& coordinate) {
    auto general = stampedRecord<KVGeneralInfo>();
    // The order matters: the coordinate read needs the group mask from the general information. On
    // success the caller's record is filled as well, ready for putRange.
    if (callEntry(table.GetParameterGeneralInfo, device, &general) == 0 ||
        callEntry(table.GetParameterCoordinate, device, int(general.groupMask), &coordinate) == 0 ||
        !coordinate.header.present)
        return std::nullopt;
    for (int k = 0; k < 4; ++k)
        if (!coordinate.word[k].supported) return std::nullopt;
    return rangeOf(coordinate);
}

calibration::CalibrationSetup setupOf(const KVCoordinate& c, const std::array<uint8_t, 8>& flags,
                                      int inwardPercent) {
    calibration::CalibrationSetup s;
    s.inwardPercent = inwardPercent;
    // The range to go back to, so it must be taken before the first writeRange overwrites these
    // words in the same record.
    s.saved = rangeOf(c);
    s.orientation = {c.item8.deviceValue != 0, c.item9.deviceValue != 0, c.item10.deviceValue != 0};
    s.mounting = calibration::Mounting::fromFeatureFlags(flags);
    s.activeArea = {c.word[4].value, c.word[5].value, c.word[6].value, c.word[7].value};
    return s;
}

}  // namespace

bool RunCalibration(ShellContext& context, KVCoordinate& coordinate, int inwardPercent,
                    QWidget* owner) {
    const KVParameterFunctionTable& table = context.access.table;
    const KVHandle device = context.access.handle;
    if (callEntry(table.CalibrationPreSetup, device) == 0) {
        context.prompts.showMessage(kPreCalibrationFailed, kPreCalibrationFailed,
                                    PromptIcon::Error);
        return false;
    }
    std::array<uint8_t, 8> flags{};
    callEntry(context.access.api.GetFeatureFlag, device, flags.data());
    const Identity controller = identityOf(context.access.facts);

    touchRouting().calibrationCapture = true;
    const uint16_t keptMask = coordinate.header.itemMask;
    coordinate.header.itemMask = 0x000F;
    RecordDevice writer(context.access, coordinate);
    bool ok = false;
    {
        CKVCalibrationDlg window(context, writer, setupOf(coordinate, flags, inwardPercent), owner);
        writer.lock(true);
        writer.listen(true);
        window.fillScreen();
        ok = window.exec() == QDialog::Accepted;
        writer.listen(false);
        // A controller that went away is not written to again; its range goes back when it
        // returns.
        if (window.lost()) {
            if (window.run().applied())
                pendingRestore = PendingRestore{window.run().setup().saved, controller};
        } else {
            writer.lock(false);
        }
    }
    coordinate.header.itemMask = keptMask;
    touchRouting().calibrationCapture = false;
    return ok;
}

void calibrationControllerLost() {
    // The result is not needed here: once exec() has returned, RunCalibration asks lost() and
    // applied() itself.
    if (CKVCalibrationDlg* window = CKVCalibrationDlg::running()) window->controllerLost();
}

void restoreInterruptedCalibration(ShellContext& context) {
    if (!pendingRestore) return;
    const PendingRestore restore = *pendingRestore;
    // Cleared before anything is tried, so there is one attempt for each interrupted run, whatever
    // its outcome.
    pendingRestore.reset();
    if (!(identityOf(context.access.facts) == restore.controller)) {
        context.prompts.showMessage(kRangeNotRestoredOther, "QTXUtility", PromptIcon::Warning);
        return;
    }
    const KVParameterFunctionTable& table = context.access.table;
    const KVHandle device = context.access.handle;
    auto coordinate = stampedRecord<KVCoordinate>();
    std::optional<Range> held = readRange(table, device, coordinate);
    // An empty held never equals a range, so a failed read passes both this test and the write
    // below and ends in the warning.
    if (held == restore.saved) return;  // it came back with that range
    if (held) {
        putRange(coordinate, restore.saved);
        coordinate.header.itemMask = 0x000F;
        callEntry(table.ParameterUpdateLock, device, 1);
        callEntry(table.SetParameterCoordinate, device, &coordinate);
        callEntry(table.ParameterUpdateLock, device, 0);
        callEntry(table.ActivateCalibrationParameter, device);
        // Success is judged by reading back into a fresh record, so the values just put into
        // coordinate cannot pass for the controller's.
        auto check = stampedRecord<KVCoordinate>();
        held = readRange(table, device, check);
    }
    if (held != restore.saved)
        context.prompts.showMessage(kRangeNotRestoredFailed, "QTXUtility", PromptIcon::Warning);
}

}  // namespace kv::shell
