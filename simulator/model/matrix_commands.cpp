// The diagnostic commands of the sensor matrix:
//   F9 FF 00 00 00            capabilities in r3
//   F9 00 00 C0 01            raw-count mode;  F9 00 00 80 01: scan finished when r1 = r2
//   F9 00 00 00 00            normal mode: frames are differences
//   F9 00 AA 00 m             mode m: 0 baseline, 1 differences, 2 raw counts,
//                             0x80 + i the baseline of frequency-hopping mode i
//   FA 00 00 00 00            bulk report length in r1, r2; the frame follows as a stream of
//                             little-endian words on feature (HID) or driver reads
//   E8 r0 c0 r1 c1            cells (r0, c0) and (r1, c1); with (r1, c1) = (0, 0) only the first,
//                             in r3, r4 (and r1, r2)
//   FD 00 00 00 01 / 00       scan condition on / off (the open/short test's second frames)
//   E0 00 F7 00 00            r1 bit 0: the base is stable (after matrix.stable_after polls)
// and the geometry the library reads: E5 pages 1 and 2 and items (2, 2), (2, 3).
#include <algorithm>
#include <string>

#include "kvsim/matrix.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// The matrix state belongs to the device, not to a unit: whichever unit answers, the frame kind,
// frame number and poll counts are the same.
MatrixState& matrix(Request& r) {
    return r.device.shared<MatrixState>();
}

Response diagnosticMode(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    MatrixState& m = matrix(r);
    const Bytes5& c = r.command;
    // This query has 0xFF in r1, so it must be tested before the rejection of a nonzero r1 below.
    if (c[1] == 0xFF && c[2] == 0 && c[3] == 0 && c[4] == 0)
        return Response::reply(0xF9, 0, 0, m.setup.capabilities, 0);
    if (c[1] != 0) return Response::reject(r);
    if (c[2] == 0 && c[3] == 0xC0 && c[4] == 0x01) {
        m.kind = FrameKind::Raw;
        // Selecting raw counts starts a new scan, so the poll count goes back to 0. The hopping
        // mode is left as it was.
        m.scanPolls = 0;
        return Response::echo(r);
    }
    if (c[2] == 0 && c[3] == 0x80 && c[4] == 0x01) {
        const int target = m.setup.scanPolls;
        // Each poll moves the count one step towards the target and stops there. With a target of
        // 2 the answers are 1/2, 2/2, 2/2; with a target of 0 the first poll already reads 0/0,
        // finished. The cap also keeps the count within the reply byte.
        m.scanPolls = std::min(m.scanPolls + 1, target);
        return Response::reply(0xF9, static_cast<uint8_t>(m.scanPolls),
                               static_cast<uint8_t>(target), 0x80, 0x01);
    }
    if (c[2] == 0 && c[3] == 0 && c[4] == 0) {
        m.kind = FrameKind::Difference;
        m.hoppingMode = 0;
        return Response::echo(r);
    }
    if (c[2] == 0xAA && c[3] == 0) {
        const uint8_t mode = c[4];
        // With three hopping modes 0x80..0x82 are accepted and 0x83 falls through to the
        // rejection. Mode 0 and 0x80 both select the baseline of hopping mode 0, because the mask
        // below removes bit 7.
        if (mode == 0 || (mode >= 0x80 && mode < 0x80 + m.setup.hoppingModes)) {
            m.kind = FrameKind::Baseline;
            m.hoppingMode = mode & 0x7F;
        } else if (mode == 1 || mode == 2) {
            m.kind = mode == 1 ? FrameKind::Difference : FrameKind::Raw;
            m.hoppingMode = 0;
        } else {
            return Response::reject(r);
        }
        return Response::echo(r);
    }
    return Response::reject(r);
}

// Sets or clears a flag on the shared matrix state; the frame kind is untouched. Anything except
// an exact 0 or 1 in the last byte, with zeros before it, is rejected and leaves the flag alone.
Response scanCondition(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    const Bytes5& c = r.command;
    if (c[1] != 0 || c[2] != 0 || c[3] != 0 || c[4] > 1) return Response::reject(r);
    matrix(r).scanCondition = c[4] == 1;
    return Response::echo(r);
}

// Register 0xF7 as the register file holds it, with the base-stable flag in r1 bit 0.
Response baseStable(Request& r) {
    const Bytes5& c = r.command;
    // Reads of other E0 registers are passed on, so this handler takes over register 0xF7 alone.
    if (r.device.series() != Series::Standard || c[1] != 0 || c[2] != 0xF7) return Response::pass();
    MatrixState& m = matrix(r);
    // The flag is decided before this poll is counted. With stable_after = 2 the first two polls
    // read clear and the third reads set; with 0 the first one is set. Once stable, the counter
    // stops growing.
    const bool stable = m.stablePolls >= m.setup.stableAfter;
    if (!stable) ++m.stablePolls;
    std::array<uint8_t, 4> v{};
    const auto& file = r.unit.state<RegisterFile>();
    if (auto it = file.values.find(0xF7); it != file.values.end()) v = it->second;
    // Bit 0 is forced both ways in the local copy, so a value held in the register file cannot
    // show the base as stable too early. The stored register does not change.
    v[0] = static_cast<uint8_t>(stable ? (v[0] | 1) : (v[0] & ~1));
    return Response::reply(0xE0, v[0], v[1], v[2], v[3]);
}

// Builds the whole frame now, using the current kind, hopping mode and frame number, and hands the
// bytes to the bulk stream. Later mode changes do not alter those bytes. The frame number is not
// advanced here; noteBulkFrame does that once the stream has been read to its end.
Response bulkStart(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    MatrixState& m = matrix(r);
    std::vector<uint8_t> bytes;
    for (uint16_t w : frameWords(m, m.kind, m.hoppingMode, m.frame)) {
        // Low byte first: 3000 (0x0BB8) is queued as 0xB8, 0x0B.
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    r.device.bulk().start(std::move(bytes));
    m.bulkFrame = true;
    // This is the length of one report, not of the frame; the two are set independently.
    const uint16_t length = m.setup.bulkLength;
    return Response::reply(0xFA, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0,
                           0);
}

Response readCells(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    MatrixState& m = matrix(r);
    const Bytes5& c = r.command;
    const int rows = m.setup.rows, columns = m.rowWords();
    auto inside = [&](int row, int column) { return row < rows && column < columns; };
    // Both cells are tested, even when the second is the (0, 0) that means none. That pair is
    // inside any matrix with at least one row and column, while an empty matrix rejects every
    // read.
    if (!inside(c[1], c[2]) || !inside(c[3], c[4])) return Response::reject(r);
    const uint16_t v0 = frameWord(m, m.kind, m.hoppingMode, m.frame, c[1], c[2]);
    const bool single = c[3] == 0 && c[4] == 0;
    // For a single cell the same value fills both halves of the answer, so r1, r2 and r3, r4
    // agree.
    const uint16_t v1 = single ? v0 : frameWord(m, m.kind, m.hoppingMode, m.frame, c[3], c[4]);
    // The frame has been read once its last cell has.
    const int lastRow = rows - 1, lastColumn = columns - 1;
    // The number goes up once even if both cells are the last one. Both values were fetched above,
    // so they come from the same frame, and the next read sees the new one. A reader that never
    // reaches the last cell keeps getting the same frame.
    if ((c[1] == lastRow && c[2] == lastColumn) || (c[3] == lastRow && c[4] == lastColumn))
        ++m.frame;
    return Response::reply(0xE8, static_cast<uint8_t>(v0), static_cast<uint8_t>(v0 >> 8),
                           static_cast<uint8_t>(v1), static_cast<uint8_t>(v1 >> 8));
}

Response panelPage(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    const uint8_t page = r.command[4];
    // A configured panel_page key takes precedence over the computed geometry: the request is
    // passed on for another handler to answer. The same happens for pages other than 1 and 2.
    if ((page != 1 && page != 2) || r.device.config().has("panel_page." + std::to_string(page)))
        return Response::pass();
    const MatrixSetup& s = matrix(r).setup;
    // The sector count sits in the high nibble of r4: 2 sectors give 0x20. configure limits
    // sectors to 15, so the shift stays within the byte.
    if (page == 1)
        return Response::reply(0xE5, static_cast<uint8_t>(s.rows), static_cast<uint8_t>(s.columns),
                               0, static_cast<uint8_t>(s.sectors << 4));
    return Response::reply(0xE5, static_cast<uint8_t>(s.sectors), 0, 0, 0);
}

Response geometryItem(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    const Bytes5& c = r.command;
    // Item writes have 0x80 or more in c[2], so they are passed on along with the other items. A
    // configured item.2.2 or item.2.3 also passes, letting the configured value replace the
    // computed geometry.
    if (c[1] != 2 || (c[2] != 2 && c[2] != 3) || c[3] != 0 || c[4] != 0 ||
        r.device.config().has("item.2." + std::to_string(c[2])))
        return Response::pass();
    const MatrixSetup& s = matrix(r).setup;
    if (c[2] == 3) return Response::reply(0xF6, 2, 3, 0, static_cast<uint8_t>(s.sectors));
    // Feature byte 2 bit 4: the controller names rows first.
    const auto& features = r.device.master().state<RegisterFile>().values;
    auto it = features.find(0xF4);
    const bool rowsFirst = it != features.end() && (it->second[2] & 0x10);
    const auto rows = static_cast<uint8_t>(s.rows), columns = static_cast<uint8_t>(s.columns);
    return rowsFirst ? Response::reply(0xF6, 2, 2, rows, columns)
                     : Response::reply(0xF6, 2, 2, columns, rows);
}

// A bulk frame that has been read to its end counts as delivered.
Response noteBulkFrame(Request& r) {
    MatrixState& m = matrix(r);
    // This must come before the flag is cleared below, because the command that follows a complete
    // read is what counts the frame. When that command is FA, the number has already gone up by
    // the time bulkStart builds its frame.
    if (m.bulkFrame && r.device.bulk().exhausted()) {
        ++m.frame;
        m.bulkFrame = false;
    }
    // Any command other than FA ends the tracking, so an unfinished frame is not counted and the
    // next FA sends the same frame number again. Returning pass lets the command reach its own
    // handler.
    if (r.opcode() != 0xFA) m.bulkFrame = false;
    return Response::pass();
}

// Groups a flat list two by two: 3 5 4 6 becomes (3, 5), (4, 6). A last number without a partner
// is dropped.
std::vector<std::pair<int, int>> pairs(const std::vector<int64_t>& n) {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        out.emplace_back(static_cast<int>(n[i]), static_cast<int>(n[i + 1]));
    return out;
}

class MatrixSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"matrix.rows", "sensor rows E (default 12)"},
            {"matrix.columns", "driver columns G of the mutual matrix (default 16)"},
            {"matrix.sectors", "sector columns F per row (default 2)"},
            {"matrix.capabilities",
             "r3 of F9 FF: bit 0 scan-finished polling, 1 baseline command, 2 no self, "
             "3 no sector, 4 modes (default 0x13)"},
            {"matrix.bulk_length", "bulk report length in bytes, odd lengths too (default 64)"},
            {"matrix.seed", "seed of the baseline pattern and the noise (default 1)"},
            {"matrix.baseline", "mutual baseline level; sector 2/3, self 1/2 of it (default 3000)"},
            {"matrix.spread",
             "how far a node's baseline strays from the level, either way (default 80)"},
            {"matrix.noise", "noise amplitude of the raw counts (default 6)"},
            {"matrix.scan_polls", "scan-finished polls before a scan ends (default 2)"},
            {"matrix.hopping_modes", "frequency-hopping modes with a baseline (default 3)"},
            {"matrix.open_drivers", "open driver lines: column numbers"},
            {"matrix.shorts", "shorted sensor rows: pairs of row numbers"},
            {"matrix.dead_nodes", "dead nodes: row and column pairs"},
            {"matrix.noisy_rows", "rows with extra noise"},
            {"matrix.noisy_amplitude", "noise amplitude of the noisy rows (default 150)"},
            {"matrix.condition_level",
             "mutual raw counts in the scan condition FD 00 00 00 01 (default 1000)"},
            {"matrix.condition_fault",
             "how much higher open and shorted lines read in the scan condition (default 600)"},
            {"matrix.condition_nodes",
             "nodes with a fixed scan-condition count: row column value triples "
             "(above 10000 fails the illogical check)"},
            {"matrix.stable_after",
             "E0 00 F7 polls before its base-stable flag (r1 bit 0) comes on (default 0)"},
            {"touch.signal", "difference under a finger's centre (default 400)"},
            {"touch.radius", "finger radius in nodes, tenths (default 12)"},
            {"touch.max_x", "largest touch x (default 4095)"},
            {"touch.max_y", "largest touch y (default 4095)"},
            {"touch.finger", "a finger resting from power-on: x y"},
        };
    }

    // Replaces the whole matrix state before reading the keys. The hopping subsystem adds its
    // noisy rows to the same setup in its own configure, so this one has to run first or those
    // rows would be lost.
    void configure(Controller& device) override {
        const Config& c = device.config();
        MatrixState& m = device.shared<MatrixState>();
        m = MatrixState{};
        MatrixSetup& s = m.setup;
        // A value outside the range is reported and replaced by the fallback, not moved to the
        // nearest limit. The test is made on the 64-bit number, before the cast to int could
        // change it.
        auto bounded = [&](const std::string& key, int fallback, int low, int high) {
            const int64_t v = c.number(key, fallback);
            if (v < low || v > high) {
                device.reportProblem(key + ": must be " + std::to_string(low) + ".." +
                                     std::to_string(high));
                return fallback;
            }
            return static_cast<int>(v);
        };
        s.rows = bounded("matrix.rows", s.rows, 0, 255);
        s.columns = bounded("matrix.columns", s.columns, 0, 254);
        s.sectors = bounded("matrix.sectors", s.sectors, 0, 15);
        s.capabilities = static_cast<uint8_t>(bounded("matrix.capabilities", 0x13, 0, 0xFF));
        s.bulkLength = static_cast<uint16_t>(bounded("matrix.bulk_length", 64, 0, 0xFFFF));
        s.seed = static_cast<uint64_t>(c.number("matrix.seed", 1));
        s.baseline = bounded("matrix.baseline", s.baseline, 0, 30000);
        s.spread = bounded("matrix.spread", s.spread, 0, 2000);
        s.noise = bounded("matrix.noise", s.noise, 0, 2000);
        s.scanPolls = bounded("matrix.scan_polls", s.scanPolls, 0, 255);
        // The upper limit of 127 keeps the F9 baseline codes 0x80 + i within a byte, 0xFE being
        // the last.
        s.hoppingModes = bounded("matrix.hopping_modes", s.hoppingModes, 1, 127);
        for (int64_t col : c.numbers("matrix.open_drivers", {})) s.openDrivers.insert(int(col));
        s.shorts = pairs(c.numbers("matrix.shorts", {}));
        for (auto node : pairs(c.numbers("matrix.dead_nodes", {}))) s.deadNodes.insert(node);
        for (int64_t row : c.numbers("matrix.noisy_rows", {})) s.noisyRows.insert(int(row));
        s.noisyAmplitude = bounded("matrix.noisy_amplitude", s.noisyAmplitude, 0, 10000);
        s.conditionLevel = bounded("matrix.condition_level", s.conditionLevel, 0, 30000);
        s.conditionFault = bounded("matrix.condition_fault", s.conditionFault, 0, 30000);
        const auto nodes = c.numbers("matrix.condition_nodes", {});
        if (nodes.size() % 3)
            device.reportProblem("matrix.condition_nodes: takes row column value triples");
        // Leftover numbers after the last full triple are ignored once the problem is reported.
        // The count is clamped to 0..0xFFFF to fit a frame word, and a node listed twice keeps its
        // last value.
        for (size_t i = 0; i + 2 < nodes.size(); i += 3)
            s.conditionNodes[{static_cast<int>(nodes[i]), static_cast<int>(nodes[i + 1])}] =
                static_cast<int>(std::clamp<int64_t>(nodes[i + 2], 0, 0xFFFF));
        s.stableAfter = bounded("matrix.stable_after", s.stableAfter, 0, 1000000);
        s.fingerSignal = bounded("touch.signal", s.fingerSignal, 0, 30000);
        // The key is in tenths, so the default 12 means 1.2 nodes. The lower limit of 1 keeps the
        // radius above zero.
        s.fingerRadius = bounded("touch.radius", 12, 1, 1000) / 10.0;
        s.maxX = bounded("touch.max_x", s.maxX, 1, 0xFFFF);
        s.maxY = bounded("touch.max_y", s.maxY, 1, 0xFFFF);
        const auto finger = c.numbers("touch.finger", {});
        if (finger.size() == 2) {
            m.fingers[0] = {static_cast<int>(finger[0]), static_cast<int>(finger[1])};
        } else if (!finger.empty()) {
            device.reportProblem("touch.finger: takes x y");
        }
    }

    void install(Dispatch& d) override {
        // An interceptor rather than a handler, since it has to see commands of every opcode to
        // notice that a bulk read has ended or was abandoned.
        d.intercept(noteBulkFrame);
        d.on(0xF9, diagnosticMode);
        d.on(0xFA, bulkStart);
        d.on(0xE8, readCells);
        d.on(0xE5, panelPage);
        // F6, E5 and E0 are shared with other handlers. These ones answer a few addresses and pass
        // the rest.
        d.on(0xF6, geometryItem);
        d.on(0xFD, scanCondition);
        d.on(0xE0, baseStable);
    }

    // Clears the running state but keeps setup and the resting finger, which come from the
    // configuration. The hopping subsystem's reset also sets selectedHopping, to its power-on
    // mode, so it must run after this one for that mode to remain.
    void reset(Controller& device) override {
        MatrixState& m = device.shared<MatrixState>();
        m.kind = FrameKind::Difference;
        m.hoppingMode = 0;
        m.frame = 0;
        m.scanPolls = 0;
        m.bulkFrame = false;
        m.scanCondition = false;
        m.stablePolls = 0;
        m.selectedHopping = 0;
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeMatrix() {
    return std::make_unique<MatrixSubsystem>();
}

}  // namespace kvsim
