/*
 * Adapts the update engine to the step interface: start runs the engine, and the engine's observer
 * calls come back here and go on to the report. The version texts are kept here as well, and the
 * end of the update becomes the step's outcome.
 */
#include "production/firmware_step.h"

#include "production/busy_notices.h"

namespace kv::production {

FirmwareStep::FirmwareStep(const binding::DeviceAccess& device, firmware::FirmwareLoader& loader,
                           TimerService& timers, StepReport& report)
    : report_(report),
      engine_(std::make_unique<firmware::UpdateEngine>(firmware::UpdateSetup{
          device, loader, timers, *this, firmware::OutputForm::Production})) {}

FirmwareStep::~FirmwareStep() = default;

void FirmwareStep::start() {
    engine_->start();
}

void FirmwareStep::status(const std::string& text, firmware::StatusKind kind) {
    switch (kind) {
        case firmware::StatusKind::Message:
            report_.line(text);
            return;
        case firmware::StatusKind::ProgressFirst:
        case firmware::StatusKind::ProgressUpdate:
            // The flag tells the two kinds apart: true opens a new line, false rewrites it.
            report_.progressLine(text, kind == firmware::StatusKind::ProgressFirst);
            return;
    }
}

void FirmwareStep::fileVersions(const firmware::FileVersions& versions) {
    // Stored before the listener runs, so that a listener calling fileVersions sees the new texts.
    versions_ = versions;
    if (versionsListener_) versionsListener_(versions);
}

void FirmwareStep::busy(bool busy) {
    // The firmware step announces itself as a Field Update; the sequence ends the busy state.
    if (busy) report_.busyNotice(kFirmwareBusyState, kFieldUpdateDialog);
}

void FirmwareStep::finished(bool ok) {
    // The verdict text goes out in the outcome alone; no line is written here.
    report_.finished({ok, firmware::updateText(firmware::OutputForm::Production,
                                               ok ? firmware::UpdateText::UpdateSucceeded
                                                  : firmware::UpdateText::UpdateFailed)});
}

}  // namespace kv::production
