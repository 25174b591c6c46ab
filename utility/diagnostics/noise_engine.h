// The noise level test as a step machine: 50 raw-count samples on timer 1 every 100 ms,
// then the statistics, grades and level (noise_stats.h). The noise panel and qtx drive it
// and see it through NoiseObserver.
#pragma once

#include <memory>

#include "binding/device_access.h"
#include "common/timer_service.h"
#include "diagnostics/frame_reader.h"
#include "diagnostics/noise_stats.h"

namespace kv::diag {

inline constexpr int kNoiseTimer = 1;
inline constexpr int kNoisePeriodMs = 100;

enum class NoiseEnd {
    Evaluated,  // 50 samples taken and evaluated
    Cancelled,
    ReadFailed,  // a frame could not be read: no statistics over stale samples
    DeviceLost,  // the controller went away
};
const char* noiseEndName(NoiseEnd e);

class NoiseObserver {
  public:
    virtual ~NoiseObserver() = default;
    virtual void sampled(int /*taken*/) {}  // after each sample, 1 .. 50
    virtual void busy(bool /*busy*/) {}     // the busy notice: true at Start, false at the end
    virtual void finished(NoiseEnd /*end*/) {}
};

class NoiseEngine {
  public:
    // The device access must outlive the engine.
    NoiseEngine(const binding::DeviceAccess& device, TimerService& timers, NoiseObserver& observer);
    ~NoiseEngine();

    // For each newly ready controller: buffers for its geometry.
    void reset();
    // threshold: the finger threshold T (Finger record byte 84). Ignored while running.
    void start(int threshold);
    void cancel();
    void deviceCleared();

    bool running() const { return running_; }
    const NoiseSamples& samples() const { return samples_; }
    // The percentage text of the panel: "%d%%" of taken * 100 / 50.
    static int percent(int taken) { return taken * 100 / kNoiseSamples; }

  private:
    void tick();
    void end(NoiseEnd e, bool leaveDiagnosticMode);

    FrameReader reader_;
    NoiseObserver& observer_;
    std::unique_ptr<TimerSet> timers_;
    NoiseSamples samples_;
    bool running_ = false;
    int threshold_ = 0;
};

// The finger threshold T: the Finger record's byte at offset 84 as last read.
int fingerThreshold(const binding::DeviceAccess& device);

}  // namespace kv::diag
