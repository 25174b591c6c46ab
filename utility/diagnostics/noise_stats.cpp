/*
 * Collects a fixed number of samples per node and turns them into sigmas, grades, shares and one
 * level. reset() sizes the buffers, append() fills one slot per frame, and evaluate() works over
 * all slots, including those not written in this run, so a full set of appends has to come first.
 * Only mutual nodes are graded.
 */
#include "noise_stats.h"

#include <algorithm>
#include <cmath>

namespace kv::diag {

Grade gradeOf(double sigma, int threshold) {
    // Both limits are strict: at threshold 100, sigma 25 gives exactly 100 and is Normal, while
    // sigma 16 gives 96 and is Best.
    if (4 * sigma > threshold) return Grade::Noisy;
    if (6 * sigma > threshold) return Grade::Normal;
    return Grade::Best;
}

int levelOf(double best, double normal, double noisy) {
    // The first match wins, so the order counts. Best, normal and noisy shares of 80, 15 and 5
    // give level 2; 60, 30 and 10 give 3; 70, 10 and 20 fall through to 4.
    if (best == 100) return 0;
    if (best >= 95 && normal <= 5 && noisy == 0) return 1;
    if (best >= 75 && normal <= 24) return 2;
    if (normal >= 18 && noisy <= 81) return 3;
    return 4;
}

void NoiseSamples::reset(const Geometry& g) {
    geometry_ = g;
    // Same order as NoiseKind and the array list in append(); the three have to stay aligned.
    const int counts[3] = {std::max(0, g.mutualCount()), g.sectorCount, g.selfCount};
    for (size_t k = 0; k < kinds_.size(); ++k) {
        KindSamples& s = kinds_[k];
        s = KindSamples{};
        s.count = counts[k];
        s.samples.assign(static_cast<size_t>(kNoiseSamples * s.count), 0);
        s.mean.assign(static_cast<size_t>(s.count), 0);
        s.sigma.assign(static_cast<size_t>(s.count), 0);
    }
    grades_.assign(static_cast<size_t>(counts[0]), Grade::Best);
    next_ = 0;
    noisy_ = normal_ = best_ = 0;
    level_ = 0;
    evaluated_ = false;
}

void NoiseSamples::append(const Frame& f) {
    if (next_ >= kNoiseSamples) return;
    const std::vector<uint16_t>* values[3] = {&f.mutualValues(), &f.sectorValues(),
                                              &f.selfValues()};
    for (size_t k = 0; k < kinds_.size(); ++k) {
        KindSamples& s = kinds_[k];
        const auto n = static_cast<size_t>(s.count);
        if (n == 0) continue;
        const auto& v = *values[k];
        // Copies no more than the slot holds; a shorter frame leaves the slot's remaining nodes as
        // they were.
        std::copy_n(v.begin(), std::min(n, v.size()),
                    s.samples.begin() + static_cast<std::ptrdiff_t>(next_ * n));
    }
    ++next_;
}

void NoiseSamples::evaluate(int threshold) {
    threshold_ = threshold;
    for (KindSamples& s : kinds_) {
        s.summary = KindSummary{};
        if (s.count == 0) continue;
        const auto n = static_cast<size_t>(s.count);
        double total = 0;
        for (size_t node = 0; node < n; ++node) {
            double sum = 0;
            for (size_t i = 0; i < kNoiseSamples; ++i) sum += s.samples[i * n + node];
            const double mean = sum / kNoiseSamples;
            double squares = 0;
            for (size_t i = 0; i < kNoiseSamples; ++i) {
                const double d = s.samples[i * n + node] - mean;
                squares += d * d;
            }
            // Sample deviation, divided by 49: 25 values of 99 and 25 of 101 give 50 / 49, a sigma
            // of about 1.01.
            const double sigma = std::sqrt(squares / (kNoiseSamples - 1));
            s.mean[node] = mean;
            s.sigma[node] = sigma;
            total += sigma;
            s.summary.largest = std::max(s.summary.largest, sigma);
            // The starting 65535 is above any sigma that 16-bit counts can produce, so the first
            // node replaces it.
            s.summary.smallest = std::min(s.summary.smallest, sigma);
        }
        s.summary.average = total / s.count;
    }
    const KindSamples& mutual = kinds_[0];
    int counts[3] = {};
    for (size_t node = 0; node < grades_.size(); ++node) {
        grades_[node] = gradeOf(mutual.sigma[node], threshold);
        ++counts[static_cast<size_t>(grades_[node])];
    }
    const double nodes = static_cast<double>(grades_.size());
    // With no mutual nodes the shares are set to 0 without dividing, and the level comes out as 4.
    best_ = nodes > 0 ? counts[0] * 100.0 / nodes : 0;
    normal_ = nodes > 0 ? counts[1] * 100.0 / nodes : 0;
    noisy_ = nodes > 0 ? counts[2] * 100.0 / nodes : 0;
    level_ = levelOf(best_, normal_, noisy_);
    evaluated_ = true;
}

}  // namespace kv::diag
