// The firmware update as a step of the production sequence: the programming engine in its
// production form (states 13 to 22), its texts as the step's lines.
#pragma once

#include <memory>

#include "firmware/update_engine.h"
#include "production/step.h"

namespace kv::production {

class FirmwareStep final : public Step, private firmware::UpdateObserver {
  public:
    // The engine programs from the loader's stored file name.
    FirmwareStep(const binding::DeviceAccess& device, firmware::FirmwareLoader& loader,
                 TimerService& timers, StepReport& report);
    ~FirmwareStep() override;

    const char* name() const override { return "firmware"; }
    const char* stateLine() const override { return "Firmware Update State"; }
    void start() override;
    void onArrival() override { engine_->onArrival(); }
    bool running() const override { return engine_->running(); }
    int state() const override { return engine_->state(); }

    // The engine, for the page's own use of it (Load KVF shows the file versions).
    firmware::UpdateEngine& engine() { return *engine_; }
    // The version texts of the last load, also when the page did not ask for them.
    const firmware::FileVersions& fileVersions() const { return versions_; }
    void setVersionsListener(std::function<void(const firmware::FileVersions&)> listener) {
        versionsListener_ = std::move(listener);
    }

  private:
    void status(const std::string& text, firmware::StatusKind kind) override;
    void progressRange(int maximum) override { report_.progressRange(maximum); }
    void progressPosition(int position) override { report_.progressPosition(position); }
    void fileVersions(const firmware::FileVersions& versions) override;
    void started() override {}
    void controlsEnabled(bool) override {}
    void busy(bool busy) override;
    void finished(bool ok) override;

    StepReport& report_;
    std::unique_ptr<firmware::UpdateEngine> engine_;
    firmware::FileVersions versions_;
    std::function<void(const firmware::FileVersions&)> versionsListener_;
};

}  // namespace kv::production
