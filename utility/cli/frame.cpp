// qtx frame: frames of the sensor matrix in one of the controller's modes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "diagnostics/frame_reader.h"

namespace qtx {
namespace {

using kv::diag::Frame;
using Mode = kv::diag::FrameMode;

// The defaults describe the command without options: one raw frame, printed as text.
struct FrameRequest {
    Mode mode = Mode::Raw;
    int chosen = 0;  // the mode number for Mode::Chosen
    int count = 1;
    bool csv = false;
};

// Fills the request and returns false for a usage error; r may then be partly filled and must not
// be used. The two option names go to positional so that their values are not counted as stray
// words.
bool parse(const Args& args, FrameRequest& r) {
    if (!args.positional({"mode", "count"}).empty()) return false;
    if (auto mode = args.option("mode")) {
        long n = 0;
        if (*mode == "raw") {
            r.mode = Mode::Raw;
        } else if (*mode == "baseline") {
            r.mode = Mode::Baseline;
        } else if (*mode == "diff") {
            r.mode = Mode::Difference;
        } else if (parseNumber(*mode, 0, 255, n)) {
            // A number from 0 to 255 is taken as the controller's own mode: "--mode 5" gives
            // Mode::Chosen with chosen = 5. The words are tried first, and anything else is
            // refused.
            r.mode = Mode::Chosen;
            r.chosen = static_cast<int>(n);
        } else {
            return false;
        }
    } else if (args.flag("mode")) {
        // The flag is present but option gave no value, so --mode stood without one; falling back
        // to raw would hide the mistake.
        return false;
    }
    if (auto count = args.option("count")) {
        long n = 0;
        // At least one frame must be asked for; the upper limit also keeps the cast to int below
        // free of overflow.
        if (!parseNumber(*count, 1, 100000, n)) return false;
        r.count = static_cast<int>(n);
    } else if (args.flag("count")) {
        return false;
    }
    r.csv = args.flag("csv");
    return true;
}

const char* modeName(const FrameRequest& r) {
    switch (r.mode) {
        case Mode::Raw:
            return "raw";
        case Mode::Baseline:
            return "baseline";
        case Mode::Difference:
            return "diff";
        case Mode::Chosen:
            break;
    }
    // Chosen modes have no name of their own, so printText adds the number: mode 5 reads "mode
    // 0x05".
    return "mode";
}

// Uses the same conditions and order as printCsv and must change with it, or the titles shift
// against the values. With 3 columns, 2 sectors and self values it prints
// "frame,row,m0,m1,m2,s0,s1,self,", including the last comma.
void printCsvHeader(const kv::diag::Geometry& g) {
    std::printf("frame,row,");
    for (int c = 0; c < g.columns; ++c) std::printf("m%d,", c);
    if (g.sectorCount > 0)
        for (int k = 0; k < g.sectors; ++k) std::printf("s%d,", k);
    if (g.selfCount > 0) std::printf("self,");
    std::printf("\n");
}

// Each matrix row becomes a line that repeats the frame number, so several frames can share one
// table under a single header. Frames count from 1, rows from 0.
void printCsv(const Frame& f, int number) {
    const kv::diag::Geometry& g = f.geometry();
    for (int row = 0; row < g.rows; ++row) {
        std::printf("%d,%d,", number, row);
        for (int c = 0; c < g.columns; ++c) std::printf("%u,", f.mutual(row, c));
        if (g.sectorCount > 0)
            for (int k = 0; k < g.sectors; ++k) std::printf("%u,", f.sector(row, k));
        if (g.selfCount > 0) std::printf("%u,", f.self(row));
        std::printf("\n");
    }
}

// Prints the values as separate blocks instead of one wide table; the sector and self blocks are
// left out when the geometry has none.
void printText(const Frame& f, int number, const FrameRequest& r) {
    const kv::diag::Geometry& g = f.geometry();
    std::printf("frame %d (%s", number, modeName(r));
    if (r.mode == Mode::Chosen) std::printf(" 0x%02X", r.chosen);
    std::printf("): %d rows, %d columns, %d sector columns\n", g.rows, g.columns,
                g.sectorCount > 0 ? g.sectors : 0);
    std::printf("mutual\n");
    for (int row = 0; row < g.rows; ++row) {
        for (int c = 0; c < g.columns; ++c) std::printf("%6u", f.mutual(row, c));
        std::printf("\n");
    }
    if (g.sectorCount > 0) {
        std::printf("sector\n");
        for (int row = 0; row < g.rows; ++row) {
            for (int k = 0; k < g.sectors; ++k) std::printf("%6u", f.sector(row, k));
            std::printf("\n");
        }
    }
    if (g.selfCount > 0) {
        std::printf("self\n");
        for (int row = 0; row < g.rows; ++row) std::printf("%6u", f.self(row));
        std::printf("\n");
    }
}

int frame(Context& context, const Args& args) {
    FrameRequest request;
    if (!parse(args, request))
        return fail(kUsage, "usage: qtx frame [--mode raw|baseline|diff|MODE] [--count N] [--csv]");
    if (!context.loadLibrary()) return kNoLibrary;
    if (!context.connect()) return kNoDevice;
    const auto& kv = context.api();
    const KVHandle h = context.device();

    // The matrix geometry depends on the parameter version, as the program reads it first.
    KVParameterFunctionTable table{};
    // The table starts zeroed with its size set, so an entry the library does not fill stays null
    // and is caught before the call below.
    table.size = static_cast<uint32_t>(KV_PARAMETER_TABLE_SIZE_38);
    KVGeneralInfo general{};
    general.size = sizeof general;
    // A missing entry or a setup that does not return 1 only skips this query; whether frames can
    // be read is decided by build.
    if (kv.SetupParameterFunctionPointer && kv.SetupParameterFunctionPointer(&table) == 1 &&
        table.GetParameterGeneralInfo)
        table.GetParameterGeneralInfo(h, &general);

    KVRawArray rec{};
    kv::diag::FrameReader reader(kv, h, rec);
    if (!reader.build()) return fail(kDeviceError, "the controller gives no diagnostic frames");
    // Only the difference mode asks for this before the first read; the other modes go straight to
    // reading.
    if (request.mode == Mode::Difference) reader.enterDiagnosticMode(false);
    if (request.csv) printCsvHeader(reader.geometry());
    int result = kOk;
    for (int i = 0; i < request.count; ++i) {
        const auto f = reader.read(request.mode, request.chosen);
        // A failed read leaves the loop by break, not return, so that release still runs. Frames
        // already printed stay, and the message counts from 1 like the output.
        if (!f) {
            std::string why = "frame " + std::to_string(i + 1) + " could not be read";
            char reason[256] = {};
            // The library's reason is added only when the call reports success with 1; otherwise
            // the message stands without it.
            if (kv.GetDeviceError(h, reason, sizeof reason) == 1) why += std::string(": ") + reason;
            result = fail(kDeviceError, why);
            break;
        }
        if (request.csv)
            printCsv(*f, i + 1);
        else
            printText(*f, i + 1, request);
        // Hands over each frame at once, so a program reading through a pipe need not wait for the
        // buffer to fill.
        std::fflush(stdout);
    }
    reader.release();
    return result;
}

}  // namespace

QTX_COMMAND("frame", "[--mode raw|baseline|diff|MODE] [--count N] [--csv]",
            "frames of the sensor matrix: mutual, sector and self values", frame);

}  // namespace qtx
