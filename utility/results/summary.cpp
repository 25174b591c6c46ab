/*
 * Turns stored rows into yields, ranked failure counts and a course over time, then prints the
 * result as text or JSON. summarize does all the counting in memory, and summaryText and
 * summaryJson only read the Summary it returns. The rows must come oldest first, as
 * ResultStore::rows gives them: the first and last run of a unit and the time buckets are both
 * taken from that order. The count lists are kept whole in the Summary and are cut to the limit
 * only when printed.
 */
#include "results/summary.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "common/json.h"

namespace kv::results {
namespace {

// The map hands over its entries in key order and the stable sort keeps that order among equal
// counts, so the same data always prints the same way: a 1, b 3, c 1 becomes b 3, a 1, c 1.
template <typename Key>
Counts<Key> ranked(const std::map<Key, int>& counts) {
    Counts<Key> out(counts.begin(), counts.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// Each group keeps the order of the rows, which yieldOf needs. First and last run are those within
// the group, so a unit tested at two stations counts as a unit at both, and the stations' units
// can add up to more than the total.
template <typename Key, typename F>
std::map<std::string, Yield> yieldsBy(const std::vector<UnitRow>& rows, F key) {
    std::map<std::string, std::vector<UnitRow>> groups;
    for (const auto& r : rows) groups[key(r)].push_back(r);
    std::map<std::string, Yield> out;
    for (const auto& [name, group] : groups) out[name] = yieldOf(group);
    return out;
}

// Buckets of an hour, a day or a week, whichever gives at most 60 points.
int bucketFor(std::time_t first, std::time_t last) {
    // Tried from the shortest up, with whole division: a span of 59 hours keeps hourly buckets,
    // one of 60 hours gets daily ones.
    for (int seconds : {3600, 86400, 7 * 86400})
        if ((last - first) / seconds < 60) return seconds;
    // From 60 weeks on, buckets of 30 days are used however many points that makes.
    return 30 * 86400;
}

// Takes a share from 0 to 1: 0.9 becomes "90.0%". The longest result, "100.0%", fills the six
// characters the tables reserve.
std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

// Rows, columns and nodes numbered as qtx test names them.
std::string nodeName(const std::pair<int, int>& n) {
    return "(" + std::to_string(n.first) + "," + std::to_string(n.second) + ")";
}

// Writes only the object; the caller must have written its key before.
void yieldJson(Json& j, const Yield& y) {
    j.beginObject().field("units", y.units).field("runs", y.runs);
    j.field("firstPassed", y.firstPassed).field("finalPassed", y.finalPassed);
    j.key("firstPassYield").value(y.firstPassYield(), 4);
    j.key("finalYield").value(y.finalYield(), 4);
    j.endObject();
}

std::string yieldLine(const std::string& name, const Yield& y) {
    char text[200];
    std::snprintf(text, sizeof text, "  %-24s %7d units %7d runs   first pass %6s   final %6s\n",
                  name.c_str(), y.units, y.runs, percent(y.firstPassYield()).c_str(),
                  percent(y.finalYield()).c_str());
    return text;
}

}  // namespace

// A unit that fails and then passes, and another that passes at once, give 2 units, 3 runs, 1
// first passed and 2 finally passed: yields of 50% and 100%.
Yield yieldOf(const std::vector<UnitRow>& rows) {
    // rows come oldest first: a unit's first row is its first run, its last its final one.
    struct Unit {
        bool first = false, last = false;
    };
    std::unordered_map<std::string, Unit> units;
    units.reserve(rows.size());
    Yield y;
    for (const auto& r : rows) {
        auto [it, added] = units.try_emplace(r.unitId);
        // added is true only at a unit's first row, so later runs leave the first verdict alone,
        // while the last one is overwritten each time.
        if (added) it->second.first = r.passed;
        it->second.last = r.passed;
        ++y.runs;
    }
    y.units = static_cast<int>(units.size());
    for (const auto& [id, u] : units) {
        y.firstPassed += u.first;
        y.finalPassed += u.last;
    }
    return y;
}

Summary summarize(const std::vector<UnitRow>& rows) {
    Summary s;
    s.total = yieldOf(rows);
    std::map<std::string, int> failures;
    std::map<int, int> failedRows, failedColumns;
    std::map<std::pair<int, int>, int> nodes;
    for (const auto& r : rows) {
        for (const auto& f : r.failures) ++failures[f];
        for (int row : r.failedRows) ++failedRows[row];
        for (int column : r.failedColumns) ++failedColumns[column];
        for (const auto& n : r.nodes) ++nodes[n];
        // Records of different matrix sizes share one grid, large enough for the most rows and the
        // most columns seen, even if these come from different records.
        s.matrixRows = std::max(s.matrixRows, r.matrixRows);
        s.matrixColumns = std::max(s.matrixColumns, r.matrixColumns);
    }
    s.failures = ranked(failures);
    s.rows = ranked(failedRows);
    s.columns = ranked(failedColumns);
    s.nodes = ranked(nodes);
    s.stations = yieldsBy<std::string>(rows, [](const UnitRow& r) { return r.host; });
    s.firmware = yieldsBy<std::string>(rows, [](const UnitRow& r) { return r.firmware; });
    // The grid is stored row by row: with 10 columns, node (2,3) is at index 23.
    s.nodeCounts.assign(static_cast<size_t>(s.matrixRows * s.matrixColumns), 0);
    // A record may name nodes outside its own matrix size; these are kept out of the grid, where
    // they would write past its end, but stay in the ranked list.
    for (const auto& [n, count] : nodes)
        if (n.first >= 0 && n.first < s.matrixRows && n.second >= 0 && n.second < s.matrixColumns)
            s.nodeCounts[static_cast<size_t>(n.first * s.matrixColumns + n.second)] = count;
    // Without rows there is no front or back to read; bucketSeconds then stays 0 and overTime
    // empty.
    if (!rows.empty()) {
        s.bucketSeconds = bucketFor(rows.front().start, rows.back().start);
        for (const auto& r : rows) {
            // Rounds down to a multiple of the bucket since the epoch: 7300 with hourly buckets
            // gives 7200. Days therefore begin at midnight UTC, not local midnight.
            const std::time_t at = r.start - r.start % s.bucketSeconds;
            // Comparing with the last point is enough because the rows are in time order. A bucket
            // without runs gets no point, so neighbouring points may lie further apart than one
            // bucket.
            if (s.overTime.empty() || s.overTime.back().start != at) s.overTime.push_back({at});
            ++s.overTime.back().runs;
            s.overTime.back().passed += r.passed;
        }
    }
    return s;
}

std::string summaryText(const Summary& s, size_t limit) {
    std::string out = "yield\n" + yieldLine("all", s.total);
    out += "\nfailures by check (runs)\n";
    int cumulative = 0, all = 0;
    // Sums all checks, also those beyond the limit, so a shortened list ends below 100%.
    for (const auto& [name, count] : s.failures) all += count;
    for (size_t i = 0; i < s.failures.size() && i < limit; ++i) {
        // The percentage is cumulative: counts of 6, 3 and 1 show 60.0%, 90.0% and 100.0%. A run
        // that failed two checks counts in both.
        cumulative += s.failures[i].second;
        char text[160];
        std::snprintf(text, sizeof text, "  %-24s %7d   %6s\n", s.failures[i].first.c_str(),
                      s.failures[i].second, percent(all ? double(cumulative) / all : 0).c_str());
        out += text;
    }
    auto list = [&](const char* title, const auto& counts, auto name) {
        out += std::string("\n") + title + "\n";
        for (size_t i = 0; i < counts.size() && i < limit; ++i)
            out += "  " + name(counts[i].first) + " " + std::to_string(counts[i].second) + "\n";
    };
    list("rows failing most (runs)", s.rows, [](int r) { return "row " + std::to_string(r); });
    list("columns failing most (runs)", s.columns,
         [](int c) { return "column " + std::to_string(c); });
    list("nodes failing most (runs)", s.nodes, nodeName);
    out += "\nper station\n";
    for (const auto& [name, y] : s.stations) out += yieldLine(name, y);
    out += "\nper firmware\n";
    for (const auto& [name, y] : s.firmware) out += yieldLine(name.empty() ? "(none)" : name, y);
    return out;
}

// Carries the same figures as the text, with the limit again applied to the count lists but not to
// stations and firmware. Neither output includes nodeCounts or overTime.
std::string summaryJson(const Summary& s, size_t limit) {
    Json j;
    j.beginObject();
    j.key("total");
    yieldJson(j, s.total);
    j.key("failures").beginArray();
    for (size_t i = 0; i < s.failures.size() && i < limit; ++i)
        j.beginObject()
            .field("check", s.failures[i].first)
            .field("runs", s.failures[i].second)
            .endObject();
    j.endArray();
    auto list = [&](const char* name, const char* what, const Counts<int>& counts) {
        j.key(name).beginArray();
        for (size_t i = 0; i < counts.size() && i < limit; ++i)
            j.beginObject()
                .field(what, counts[i].first)
                .field("runs", counts[i].second)
                .endObject();
        j.endArray();
    };
    list("rows", "row", s.rows);
    list("columns", "column", s.columns);
    j.key("nodes").beginArray();
    for (size_t i = 0; i < s.nodes.size() && i < limit; ++i)
        j.beginObject()
            .field("row", s.nodes[i].first.first)
            .field("column", s.nodes[i].first.second)
            .field("runs", s.nodes[i].second)
            .endObject();
    j.endArray();
    auto groups = [&](const char* name, const std::map<std::string, Yield>& by) {
        j.key(name).beginObject();
        for (const auto& [key, y] : by) {
            j.key(key);
            yieldJson(j, y);
        }
        j.endObject();
    };
    groups("stations", s.stations);
    // Rows without a firmware text stand under an empty key here, where the text output writes
    // "(none)".
    groups("firmware", s.firmware);
    j.endObject();
    return j.str() + "\n";
}

}  // namespace kv::results
