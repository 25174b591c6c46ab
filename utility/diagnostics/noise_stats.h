// The statistics of the noise level test: 50 raw-count samples per node of each data kind,
// each node's mean and standard deviation, the kind's summary (A mean sigma, M largest,
// m smallest), the grades of the mutual nodes against the finger threshold, their shares
// and the level 0 (GREAT) to 4 (BAD).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "diagnostics/frame.h"

namespace kv::diag {

inline constexpr int kNoiseSamples = 50;

enum class Grade : uint8_t { Best = 0, Normal = 1, Noisy = 2 };
enum class NoiseKind { Mutual, Sector, Self };

struct KindSummary {
    double average = 0, largest = 0, smallest = 65535;  // A, M, m
};

struct KindSamples {
    int count = 0;                  // nodes of the kind; 0 = the kind is skipped
    std::vector<uint16_t> samples;  // sample s of node n at s * count + n
    std::vector<double> mean, sigma;
    KindSummary summary;
};

// Grade 2 when 4 sigma is above the threshold, 1 when 6 sigma is, else 0.
Grade gradeOf(double sigma, int threshold);
// The level from the shares in percent.
int levelOf(double bestShare, double normalShare, double noisyShare);

class NoiseSamples {
  public:
    // Zero-filled buffers for this geometry (kinds with count 0 are skipped).
    void reset(const Geometry& g);
    // A new run writes from the first sample slot on; the other slots keep their content.
    void restart() {
        next_ = 0;
        evaluated_ = false;
    }
    // Stores the frame's arrays as the next sample of each kind.
    void append(const Frame& f);
    int taken() const { return next_; }

    // Means, sigmas, summaries over all 50 slots, the grades and the level.
    void evaluate(int threshold);

    const Geometry& geometry() const { return geometry_; }
    const KindSamples& kind(NoiseKind k) const { return kinds_[static_cast<size_t>(k)]; }
    KindSamples& kind(NoiseKind k) { return kinds_[static_cast<size_t>(k)]; }
    const std::vector<Grade>& grades() const { return grades_; }
    Grade grade(int row, int column) const {
        return grades_[static_cast<size_t>(row * geometry_.columns + column)];
    }
    double noisyShare() const { return noisy_; }
    double normalShare() const { return normal_; }
    double bestShare() const { return best_; }
    int level() const { return level_; }
    int threshold() const { return threshold_; }
    bool evaluated() const { return evaluated_; }

  private:
    Geometry geometry_;
    std::array<KindSamples, 3> kinds_;
    std::vector<Grade> grades_;
    int next_ = 0;
    double noisy_ = 0, normal_ = 0, best_ = 0;
    int level_ = 0;
    int threshold_ = 0;
    bool evaluated_ = false;
};

}  // namespace kv::diag
