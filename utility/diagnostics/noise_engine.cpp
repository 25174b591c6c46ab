/*
 * Collects raw frames on a timer and evaluates their noise. start arms the timer, each tick adds
 * one frame to the samples, and the tick that reaches kNoiseSamples evaluates them against the
 * threshold given to start. Every way a run stops goes through end, which tells the observer the
 * reason.
 */
#include "noise_engine.h"

namespace kv::diag {

const char* noiseEndName(NoiseEnd e) {
    switch (e) {
        case NoiseEnd::Evaluated:
            return "evaluated";
        case NoiseEnd::Cancelled:
            return "cancelled";
        case NoiseEnd::ReadFailed:
            return "read failed";
        case NoiseEnd::DeviceLost:
            return "device lost";
    }
    return "";
}

NoiseEngine::NoiseEngine(const binding::DeviceAccess& device, TimerService& timers,
                         NoiseObserver& observer)
    : reader_(device), observer_(observer) {
    timers_ = timers.createSet([this](int id) {
        if (id == kNoiseTimer) tick();
    });
}

NoiseEngine::~NoiseEngine() = default;

void NoiseEngine::reset() {
    // A run the controller's refresh cuts short ends as one whose controller went, with its
    // idle notice, and takes the controller out of diagnostic mode.
    if (running_) end(NoiseEnd::DeviceLost, reader_.handle() != KV_NO_DEVICE);
    timers_->kill(kNoiseTimer);
    running_ = false;
    // Done after end, so the observer hears of the cut-short run before the samples take the new
    // geometry.
    samples_.reset(reader_.geometry());
}

void NoiseEngine::start(int threshold) {
    if (running_) return;
    if (samples_.geometry() != reader_.geometry()) samples_.reset(reader_.geometry());
    running_ = true;
    threshold_ = threshold;
    samples_.restart();
    observer_.busy(true);
    timers_->set(kNoiseTimer, kNoisePeriodMs);
}

void NoiseEngine::tick() {
    if (!running_) return;
    // Tested before the read, so a vanished controller is reported as lost and not as a failed
    // read, and gets no mode command.
    if (reader_.handle() == KV_NO_DEVICE) {
        end(NoiseEnd::DeviceLost, false);
        return;
    }
    const auto frame = reader_.read(FrameMode::Raw);
    if (!frame) {
        // The slots not taken in this run hold an earlier run's samples: no statistics.
        end(NoiseEnd::ReadFailed, true);
        return;
    }
    samples_.append(*frame);
    observer_.sampled(samples_.taken());
    if (samples_.taken() < kNoiseSamples) return;
    samples_.evaluate(threshold_);
    end(NoiseEnd::Evaluated, true);
}

// The timer and running_ are cleared before the observer is called, and finished comes last, so a
// new start from within finished is not refused as already running.
void NoiseEngine::end(NoiseEnd e, bool leaveDiagnosticMode) {
    timers_->kill(kNoiseTimer);
    running_ = false;
    if (leaveDiagnosticMode) reader_.enterDiagnosticMode(false);
    observer_.busy(false);
    observer_.finished(e);
}

void NoiseEngine::cancel() {
    end(NoiseEnd::Cancelled, true);
}

void NoiseEngine::deviceCleared() {
    if (running_) end(NoiseEnd::DeviceLost, false);
}

int fingerThreshold(const binding::DeviceAccess& device) {
    return device.parameters.records.finger.threshold;
}

}  // namespace kv::diag
