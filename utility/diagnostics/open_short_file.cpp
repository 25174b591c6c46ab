/*
 * Formats one open/short run as comma-separated text and writes it to a file whose name is still
 * free. openShortText works down the report: header, verdict, thresholds, six mutual frames,
 * sector and self copies, then the failed checks. The small helpers append to one shared string,
 * and number ends each value with a comma, so rows end in a comma before the line break. The
 * report's two pointers must be set and must stay valid during the call.
 */
#include "open_short_file.h"

#include <cstdio>

#include "diagnostics/batch_record.h"

namespace kv::diag {
namespace {

void number(std::string& out, int v) {
    out += std::to_string(v);
    out += ',';
}

// Counts from 0 to last inclusive: with 10 columns it gives 11 cells, the 0 standing above the row
// numbers and 1 to 10 above the data.
void header(std::string& out, int last) {
    for (int j = 0; j <= last; ++j) number(out, j);
    out += "\r\n";
}

// The marks come from the results as a whole, not from this frame, so a failed node carries its
// star in all six sections. A marked count of 1234 reads "*1234,". The frame must hold rows *
// columns values, as it is indexed directly.
void mutualSection(std::string& out, const char* title, const std::vector<uint16_t>& frame,
                   const Geometry& g, const CheckResults& results) {
    out += title;
    header(out, g.columns);
    for (int r = 0; r < g.rows; ++r) {
        number(out, r + 1);
        for (int c = 0; c < g.columns; ++c) {
            const int n = r * g.columns + c;
            if (results.marked(n)) out += '*';
            number(out, frame[static_cast<size_t>(n)]);
        }
        out += "\r\n";
    }
    out += "\r\n";
}

void sectorSection(std::string& out, const std::vector<uint16_t>& sector, const Geometry& g) {
    out += "[SectData]\r\n";
    header(out, g.sectors);
    for (int r = 0; r < g.rows; ++r) {
        number(out, r + 1);
        for (int j = 0; j < g.sectors; ++j) {
            const size_t k = static_cast<size_t>(r * g.sectors + j);
            // A copy shorter than the geometry is filled up with zeros, so the table keeps its
            // full shape.
            number(out, k < sector.size() ? sector[k] : 0);
        }
        out += "\r\n";
    }
    out += "\r\n";
}

// One value per row of the panel, written across a single line. There is no row number column
// here, so the heading runs from 0 to rows - 1.
void selfSection(std::string& out, const std::vector<uint16_t>& self, const Geometry& g) {
    out += "[SelfData]\r\n";
    for (int j = 0; j < g.rows; ++j) number(out, j);
    out += "\r\n";
    for (int r = 0; r < g.rows; ++r)
        number(out, static_cast<size_t>(r) < self.size() ? self[static_cast<size_t>(r)] : 0);
    out += "\r\n";
}

void list(std::string& out, const std::vector<uint16_t>& entries) {
    for (uint16_t v : entries) number(out, v);
    out += "\r\n";
}

}  // namespace

std::string openShortText(const OpenShortReport& r) {
    const CaptureBuffers& b = *r.buffers;
    const CheckResults& res = *r.results;
    const Geometry& g = b.geometry;
    std::string out = logHeader(r.header);
    out += "[Result]\r\nDiagnose:, ";
    out += res.pass ? "Pass" : "Fail";
    out += "\r\n\r\n";
    char line[160];
    std::snprintf(line, sizeof line, "[Threshold]\r\nFH mode:, %d\r\n", r.hoppingMode);
    out += line;
    std::snprintf(line, sizeof line, "LevelB:,%d,LevelC:,%d,LevelE:,%d,LevelF:,%d\r\n\r\n",
                  r.thresholds.levelB, r.thresholds.levelC, r.thresholds.levelE,
                  r.thresholds.levelF);
    out += line;
    // Slots 3 and 4 are left out because steps 3 and 4 of the capture store no frame.
    for (int k : {0, 1, 2}) mutualSection(out, "[RawData]\r\n", b.frames[size_t(k)], g, res);
    for (int k : {5, 6, 7}) mutualSection(out, "[PDData]\r\n", b.frames[size_t(k)], g, res);
    sectorSection(out, b.sectorCopy, g);
    selfSection(out, b.selfCopy, g);
    out += "\r\n";
    // The file has its own order, not that of the Check enum, so this list cannot be replaced by a
    // loop over the enum without changing the file. Only the driver and sensor checks add a line
    // of numbers; the debounce, illogical and absolute nodes show as stars in the frames.
    for (Check c : {Check::Debounce, Check::Illogical, Check::Absolute, Check::Same, Check::Self,
                    Check::Driver, Check::Sensor}) {
        if (res.passedCheck(c)) continue;
        out += failText(c);
        out += "\r\n";
        if (c == Check::Driver) list(out, res.driver);
        if (c == Check::Sensor) list(out, res.sensor);
    }
    return out;
}

std::string openShortStem(const BatchRecord& batch) {
    return "_" + nameComponent(batch.batch1) + "_" + batch.fileTime;
}

WriteResult writeOpenShortFile(const std::string& folder, const std::string& model,
                               const std::string& stem, const OpenShortReport& r) {
    // A name taken by another run of the same second (another station on the folder) gets a
    // number: _1, _2 ...
    return createFreeFile(
        folder, nameComponent(model) + stem,
        [](int k) { return k == 0 ? std::string() : "_" + std::to_string(k); }, openShortText(r));
}

}  // namespace kv::diag
