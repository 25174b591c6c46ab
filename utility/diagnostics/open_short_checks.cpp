/*
 * Judges a set of captured frames and turns the findings into failure lists, notices and a map of
 * failed nodes. runChecks builds one Checker over the buffers, the setup and a fresh result and
 * runs its methods in the order of the Check values, whatever the earlier ones gave. The frames
 * are flat arrays indexed row * columns + column, read without a range test, so those used must
 * already hold rows * columns values. FailMap stands apart: it replays notices as (wParam, lParam)
 * pairs into one byte per node.
 */
#include "open_short_checks.h"

#include <algorithm>
#include <cstdlib>

namespace kv::diag {
namespace {

void addOnce(std::vector<uint16_t>& list, int value) {
    const auto v = static_cast<uint16_t>(value);
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

int at(const std::vector<uint16_t>& frame, int index) {
    return frame[static_cast<size_t>(index)];
}

class Checker {
  public:
    Checker(const CaptureBuffers& b, const CheckSetup& s, CheckResults& out)
        : b_(b), s_(s), out_(out), rows_(b.geometry.rows), columns_(b.geometry.columns) {}

    // Compares frame 0 with 1, then 1 with 2. A difference equal to levelC still passes. A node
    // that jumps in both pairs gets two notices and stands in both lists.
    bool debounce() {
        bool pass = true;
        for (int pair = 0; pair < 2; ++pair) {
            const auto& a = b_.frames[static_cast<size_t>(pair)];
            const auto& c = b_.frames[static_cast<size_t>(pair + 1)];
            for (int n = 0; n < nodes(); ++n) {
                if (std::abs(at(a, n) - at(c, n)) <= s_.thresholds.levelC) continue;
                pass = false;
                reportNode(n);
                out_.debounce[static_cast<size_t>(pair)].push_back(static_cast<uint16_t>(n));
            }
        }
        return pass;
    }

    // Compares neighbouring columns in frame 7: p counts the rows where the left one is higher by
    // more than levelE, q those where the right one is. With 16 rows, 16 / 3 is 5, so it takes six
    // deviating rows to fail a pair.
    bool driver() {
        bool pass = true;
        const auto& v = b_.frames[7];
        const int limit = s_.thresholds.levelE;
        for (int c = 0; c + 1 < columns_; ++c) {
            int p = 0, q = 0;
            for (int r = 0; r < rows_; ++r) {
                const int d = at(v, r * columns_ + c) - at(v, r * columns_ + c + 1);
                p += d > limit;
                q += d < -limit;
            }
            if (p + q <= rows_ / 3) continue;
            pass = false;
            // The higher column is blamed, the right one on a tie. A column blamed in both its
            // pairs gets two notices but one list entry.
            const int blamed = p > q ? c : c + 1;
            report(kFaultColumn, blamed);
            addOnce(out_.driver, blamed);
        }
        return pass;
    }

    bool sensor() {
        bool pass = true;
        const auto& v = b_.frames[7];
        for (int row = 0; row + 1 < rows_; ++row) {
            // The two rows on either side of the master/slave boundary are not compared: with
            // masterSlavePins 20, the pair of rows 19 and 20, counted from 0, is left out.
            if (s_.slaveCount > 0 && row + 1 == s_.masterSlavePins) continue;
            const int limit = row == 0 && s_.specialModel ? 100 : s_.thresholds.levelE;
            int p = 0, q = 0;
            for (int c = 0; c < columns_; ++c) {
                const int d = at(v, row * columns_ + c) - at(v, (row + 1) * columns_ + c);
                p += d > limit;
                q += d < -limit;
            }
            // A third of the rows, not of the columns.
            if (p + q <= rows_ / 3) continue;
            pass = false;
            const int blamed = p > q ? row : row + 1;
            report(kFaultRow, blamed);
            addOnce(out_.sensor, blamed);
        }
        return pass;
    }

    // Walks each row up to its first node where frame 0 - frame 2 - frame 1 is not 0; only a
    // walk that reaches the matrix's last node with equality there fails.
    bool same() {
        const auto &f0 = b_.frames[0], &f1 = b_.frames[1], &f2 = b_.frames[2];
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c) {
                const int n = r * columns_ + c;
                // The break leaves only this row; the next one starts afresh. Frames full of zeros
                // satisfy the equality everywhere and so fail.
                if (at(f0, n) - at(f2, n) - at(f1, n) != 0) break;
                if (r == rows_ - 1 && c == columns_ - 1) {
                    report(kFaultEveryNode, 0);
                    return false;
                }
            }
        }
        return true;
    }

    bool illogical() {
        bool pass = true;
        // Pairs frames 0, 1, 2 with 5, 6, 7. A notice names the node, not which of the two frames
        // went over; exactly 10000 passes.
        for (int pair = 0; pair < 3; ++pair) {
            const auto& a = b_.frames[static_cast<size_t>(pair)];
            const auto& c = b_.frames[static_cast<size_t>(pair + 5)];
            for (int n = 0; n < nodes(); ++n) {
                if (at(a, n) <= 10000 && at(c, n) <= 10000) continue;
                pass = false;
                reportNode(n);
                addOnce(out_.illogical, n);
            }
        }
        return pass;
    }

    bool absolute() {
        bool pass = true;
        const AbsoluteLimit l = absoluteLimit(s_.thresholds.levelF, s_.invertedPolarity);
        for (int k = 5; k <= 7; ++k) {
            const auto& v = b_.frames[static_cast<size_t>(k)];
            for (int n = 0; n < nodes(); ++n) {
                const int value = at(v, n);
                if (l.failsBelow ? value >= l.limit : value <= l.limit) continue;
                pass = false;
                reportNode(n);
                addOnce(out_.absolute, n);
            }
        }
        return pass;
    }

  private:
    int nodes() const { return rows_ * columns_; }
    void report(int wParam, int lParam) { out_.notices.push_back({check_, {wParam, lParam}}); }
    // Undoes the flat index: with 10 columns, node 23 becomes row 2, column 3.
    void reportNode(int n) { report(n / columns_, n % columns_); }

    const CaptureBuffers& b_;
    const CheckSetup& s_;
    CheckResults& out_;
    const int rows_, columns_;

  public:
    // Stamped on each notice by report, so runChecks has to set it before it calls a check.
    Check check_ = Check::Debounce;
};

}  // namespace

const char* checkName(Check c) {
    // Indexed by the enum value, so the order must follow Check; the same holds for the texts in
    // failText and the table in runChecks.
    static constexpr const char* kNames[] = {"debounce", "driver",    "sensor",  "self",
                                             "same",     "illogical", "absolute"};
    return kNames[static_cast<size_t>(c)];
}

const std::string& failText(Check c) {
    static const std::string kTexts[] = {
        "Debounce check fail.", "Driver check fail.",    "Sensor check fail.",  "Self check fail.",
        "Same check fail.",     "Illogical check fail.", "Absolute check fail."};
    return kTexts[static_cast<size_t>(c)];
}

void CaptureBuffers::prepare(const Geometry& g) {
    geometry = g;
    // Without the max, a negative count would turn into a huge size_t.
    const auto nodes = static_cast<size_t>(std::max(0, g.mutualCount()));
    for (auto& f : frames) f.assign(nodes, 0);
    sectorCopy.assign(static_cast<size_t>(std::max(0, g.sectorCount)), 0);
    selfCopy.assign(static_cast<size_t>(std::max(0, g.selfCount)), 0);
}

bool CheckResults::marked(int node) const {
    const auto n = static_cast<uint16_t>(node);
    // The driver and sensor lists are left out because they hold column and row numbers, which
    // would be mistaken for node numbers.
    for (const auto* list : {&debounce[0], &debounce[1], &illogical, &absolute})
        if (std::find(list->begin(), list->end(), n) != list->end()) return true;
    return false;
}

std::vector<NodeFault> CheckResults::noticesOf(Check c) const {
    std::vector<NodeFault> out;
    for (const CheckNotice& n : notices)
        if (n.check == c) out.push_back(n.fault);
    return out;
}

// Inverted, levelF 300 gives 2035 - 300 = 1735 and 150 stays 150. Otherwise 150 gives 2020 and
// 2500 stays 2500. A value equal to the limit passes in both directions.
AbsoluteLimit absoluteLimit(int levelF, bool invertedPolarity) {
    if (invertedPolarity) return {levelF > 200 ? 2035 - levelF : levelF, true};
    return {levelF < 200 ? 2020 : levelF, false};
}

CheckResults runChecks(const CaptureBuffers& b, const CheckSetup& s) {
    CheckResults out;
    Checker checker(b, s, out);
    static constexpr bool (Checker::*kRuns[kCheckCount])() = {
        &Checker::debounce, &Checker::driver,    &Checker::sensor,  nullptr,
        &Checker::same,     &Checker::illogical, &Checker::absolute};
    for (int k = 0; k < kCheckCount; ++k) {
        checker.check_ = static_cast<Check>(k);
        // The self check has no criterion.
        out.passed[size_t(k)] = kRuns[k] ? (checker.*kRuns[k])() : true;
    }
    out.pass = std::all_of(out.passed.begin(), out.passed.end(), [](bool p) { return p; });
    return out;
}

void FailMap::reset(const Geometry& g) {
    rows_ = std::max(0, g.rows);
    columns_ = std::max(0, g.columns);
    nodes_.assign(static_cast<size_t>(rows_ * columns_), 0);
}

void FailMap::clear() {
    std::fill(nodes_.begin(), nodes_.end(), 0);
}

// Only sets marks, so faults add up until clear or reset. Positions outside the matrix are dropped
// by mark, and codes 241 to 252 match no branch.
void FailMap::apply(int wParam, int lParam) {
    auto mark = [&](int r, int c) {
        if (r >= 0 && r < rows_ && c >= 0 && c < columns_)
            nodes_[static_cast<size_t>(r * columns_ + c)] = 1;
    };
    if (wParam >= 0 && wParam <= kFaultLastRow) {
        mark(wParam, lParam);
    } else if (wParam == kFaultEveryNode) {
        std::fill(nodes_.begin(), nodes_.end(), 1);
    } else if (wParam == kFaultRow) {
        for (int c = 0; c < columns_; ++c) mark(lParam, c);
    } else if (wParam == kFaultColumn) {
        for (int r = 0; r < rows_; ++r) mark(r, lParam);
    }
}

bool FailMap::failed(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return false;
    return nodes_[static_cast<size_t>(row * columns_ + column)] != 0;
}

}  // namespace kv::diag
