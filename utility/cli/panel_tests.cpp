// qtx test open-short / qtx test noise: the Diagnostic page's open/short and noise level
// tests on the connected controller, writing the files the panels write (the result or
// noise file and the matrix picture beside it).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli_prompts.h"
#include "command.h"
#include "common/clock_timer_service.h"
#include "diagnostic_device.h"
#include "diagnostics/batch_record.h"
#include "diagnostics/diagnostic_refresh.h"
#include "diagnostics/noise_engine.h"
#include "diagnostics/noise_file.h"
#include "diagnostics/open_short_engine.h"
#include "diagnostics/render/matrix_drawing.h"
#include "json.h"
#include "kvplatform/backend.h"
#include "parameter_device.h"
#include "parameter_sequences/group_sequences.h"
#include "production/record_keeping.h"
#include "results/diagnostic_records.h"
#include "store_option.h"

namespace qtx {
namespace {

constexpr int kFilesNotWritten = 40;  // the test ran, its files could not be written
constexpr const char* kDefaultBatch = "qtx";

// What the command line asks of either test. The folder has no default here because parse() works
// it out from the environment.
struct TestRequest {
    std::string folder;
    std::string batch = kDefaultBatch;
    std::string unit;  // the unit's own identity, when given
};

// The program's CSV folder as it is by default: the data folder's "Diagnostic".
std::string defaultCsvFolder() {
    // A variable that is set but empty counts as unset. With HOME=/home/user and no XDG_DATA_HOME
    // the result is /home/user/.local/share/Korvanta Utility/Diagnostic; without HOME it starts at
    // the current directory.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base =
        data && *data
            ? data
            : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.local/share";
    return base + "/Korvanta Utility/Diagnostic";
}

// False means a usage error. An option given without a value, or with an empty one, is refused and
// does not fall back to its default, so a script with an unset variable does not write to an
// unexpected place.
bool parse(const Args& args, TestRequest& r) {
    // "store" is named although it is not read here: storeOf() takes it later, when the record is
    // kept.
    if (!args.positional({"folder", "batch", "store", "unit"}).empty()) return false;
    if (auto unit = args.option("unit")) {
        if (unit->empty()) return false;
        r.unit = *unit;
    } else if (args.flag("unit")) {
        return false;
    }
    // The default is set first and replaced only by a folder that was given.
    r.folder = defaultCsvFolder();
    if (auto folder = args.option("folder")) {
        if (folder->empty()) return false;
        r.folder = *folder;
    } else if (args.flag("folder")) {
        return false;
    }
    if (auto batch = args.option("batch")) {
        if (batch->empty()) return false;
        r.batch = *batch;
    } else if (args.flag("batch")) {
        return false;
    }
    return true;
}

// The command line, then the controller: connects, reads the groups (geometry, orientation,
// thresholds and the finger threshold depend on them) and prepares the frames, as the main
// window and the page do. False with the exit code.
bool begin(Context& context, const Args& args, const char* usage, TestRequest& request,
           kv::diag::DiagnosticState& state, int& exitCode) {
    // A faulty command line is refused before the controller is opened.
    if (!parse(args, request)) {
        exitCode = fail(kUsage, std::string("usage: qtx ") + usage);
        return false;
    }
    return openDiagnosticController(context, args, state, exitCode);
}

// The time is read once and handed back through now, so the noise test can name its file from the
// same moment that is stamped in the batch.
kv::diag::BatchRecord batchRecord(const TestRequest& r, std::tm& now) {
    kv::diag::BatchRecord batch;
    now = kv::diag::localTimeNow();
    kv::diag::stampBatchTimes(batch, now);
    batch.batch1 = r.batch;
    return batch;
}

// Takes the engine's reports; openShort() keeps advancing the timers until end has a value.
class OpenShortConsole final : public kv::diag::OpenShortObserver {
  public:
    void baseStableEnded(bool stable) override { baseStable = stable; }
    void finished(kv::diag::RunEnd e) override { end = e; }
    bool baseStable = false;
    std::optional<kv::diag::RunEnd> end;
};

// The nodes, rows and columns a failed check blames: {-1 for a whole row or column}.
struct Blame {
    std::string check;
    // Both are -1 for the "same" check, which blames no particular place.
    int row, column;
};

// The end both tests' --json objects share: the files written, an error, the object printed.
void printJsonEnd(Json& j, const std::vector<std::string>& files, const std::string& error) {
    // Expects j to have its outer object still open and closes it, so nothing can be added to the
    // object after this call.
    j.key("files").beginArray();
    for (const auto& f : files) j.value(f);
    j.endArray();
    if (!error.empty()) j.field("error", error);
    j.endObject();
    std::printf("%s\n", j.str().c_str());
}

// A test that did not complete: the reason on standard error and, with --json, an object
// saying so, so that a script always gets one.
int incomplete(const Args& args, const std::string& why) {
    // The files array is present but empty, which keeps the object's shape the same as after a
    // full run. The callers return from here before any file or unit record is written.
    if (args.json) {
        Json j;
        j.beginObject()
            .field("result", "error")
            .field("error", "the test did not complete: " + why);
        j.key("files").beginArray().endArray().endObject();
        std::printf("%s\n", j.str().c_str());
    }
    return fail(kDeviceError, "the test did not complete: " + why);
}

// The test's unit record goes to the folder's journal and the results store; one that could
// not be kept is said on standard error, and the test's own result stands.
void keepTestRecord(const Args& args, const TestRequest& request, kv::results::UnitRecord record,
                    const char* step, uint64_t startMs, const std::vector<std::string>& files) {
    // Works on its own copy of the record, which must already hold passed and the test's
    // measurements; this adds the identity, the end time, the single step and the files.
    record.batch = request.batch;
    record.unitId = request.unit;
    record.endTime = std::time(nullptr);
    // The step's time runs from startMs to this moment, so it includes writing the result file and
    // the picture as well as the test.
    record.steps.push_back({step,
                            record.passed,
                            {},
                            static_cast<int64_t>(kv::platform::systemClock().nowMs() - startMs)});
    record.files = files;
    // The first file counts as the result file, so the callers must add the text file before its
    // picture. With no files the field is left as it was.
    if (!files.empty()) record.resultFile = files.front();
    auto store = storeOf(args);
    const auto kept = kv::production::keepRecord(request.folder, record, store.get());
    if (!kept.journalError.empty())
        std::fprintf(stderr, "qtx: results journal not written: %s\n", kept.journalError.c_str());
    if (!kept.storeError.empty())
        std::fprintf(stderr, "qtx: results store not written (kept in the journal): %s\n",
                     kept.storeError.c_str());
}

// Flattens the check results into one list for both outputs. Nodes are numbered row by row: with
// 20 columns node 45 is row 45 / 20 = 2, column 45 % 20 = 5. columns must not be 0.
std::vector<Blame> blames(const kv::diag::CheckResults& r, int columns) {
    std::vector<Blame> out;
    // The text output compares these check names with checkName(), so a name that differs there
    // would lose its places in the printout.
    auto nodes = [&](const char* check, const std::vector<uint16_t>& list) {
        for (uint16_t n : list) out.push_back({check, n / columns, n % columns});
    };
    // Debounce keeps two lists of nodes; one that is in both is reported twice.
    nodes("debounce", r.debounce[0]);
    nodes("debounce", r.debounce[1]);
    for (uint16_t c : r.driver) out.push_back({"driver", -1, c});
    for (uint16_t row : r.sensor) out.push_back({"sensor", row, -1});
    // This check has only a verdict and no list, so it gets one entry without a place.
    if (!r.passedCheck(kv::diag::Check::Same)) out.push_back({"same", -1, -1});
    nodes("illogical", r.illogical);
    nodes("absolute", r.absolute);
    return out;
}

// Runs the test in a fixed order: connect, set up the engine, wait for a stable base, run, write
// the files, keep the record, print. The verdict is the engine's; trouble with the files changes
// only the exit code.
int openShort(Context& context, const Args& args) {
    TestRequest request;
    kv::diag::DiagnosticState state;
    int code = kOk;
    if (!begin(context, args,
               "test open-short [--folder DIR] [--batch TEXT] [--unit ID] [--store URL] [--json]",
               request, state, code))
        return code;
    const auto& access = context.access();
    // The record and the start time are taken before the engine is set up, so the duration
    // includes the wait for a stable base.
    auto record = kv::results::beginRecord(access.facts, std::time(nullptr));
    const uint64_t startMs = kv::platform::systemClock().nowMs();

    kv::ClockTimerService timers(kv::platform::systemClock());
    OpenShortConsole console;
    kv::diag::OpenShortEngine engine(access, state, timers, console);
    // Gives the engine its limits for this product and the controller lists, both from the
    // program's folder, before anything is measured.
    engine.reset(kv::diag::checkSetupFor(
        access, kv::diag::loadThresholds(programFolder(), access.info.product),
        kv::diag::loadControllerLists(programFolder())));
    // The base wait has to be over before start(); the loop advances the timers until the engine
    // no longer waits.
    engine.startBaseStableWait();
    while (engine.waitingForBase()) timers.advance(10);
    engine.start();
    while (!console.end) timers.advance(10);
    // Only Passed and Failed are verdicts. At another end the results may be partial, so nothing
    // is written and the command reports a device error.
    if (*console.end != kv::diag::RunEnd::Passed && *console.end != kv::diag::RunEnd::Failed)
        return incomplete(args, kv::diag::runEndName(*console.end));

    const auto& results = engine.results();
    std::tm now{};
    const kv::diag::BatchRecord batch = batchRecord(request, now);
    // The verdict picks the subfolder, so passed and failed units are kept apart.
    const std::string folder = request.folder + (engine.passed() ? "/TestPass/" : "/TestFail/");
    std::vector<std::string> files;
    std::string error;
    // If the folder cannot be made, error is set and files stays empty; the record is still kept
    // and the verdict still printed.
    if (kv::diag::ensureFolder(folder, error)) {
        const std::string stem = kv::diag::openShortStem(batch);
        const auto header = kv::diag::headerInfo(kv::diag::kOpenShortFunction, access, batch);
        const auto w =
            kv::diag::writeOpenShortFile(folder, context.model(), stem, engine.report(header));
        if (!w.ok()) {
            error = w.error;
        } else {
            files.push_back(w.path);
            // The picture shares the stem path of the text file that was really written, so the
            // two stay a pair. It is drawn only after that file succeeded; if the picture fails,
            // the text file is still listed and error is set.
            const std::string png = w.stemPath + ".png";
            if (kv::diag::savePng(
                    kv::diag::openShortPicture(engine.geometry(), state.orientation.transposed,
                                               engine.failMap(), results),
                    png, error))
                files.push_back(png);
        }
    }

    // The record must be complete here, because it is moved away in the call below.
    record.passed = engine.passed();
    record.openShort = kv::results::openShortRecord(results, engine.failMap(), engine.geometry());
    keepTestRecord(args, request, std::move(record), "open/short", startMs, files);

    // blames() divides by this number, so a geometry without columns is raised to 1.
    const int columns = std::max(1, engine.geometry().columns);
    if (args.json) {
        Json j;
        j.beginObject().field("result", engine.passed() ? "pass" : "fail");
        j.key("checks").beginObject();
        // Each check is listed with its verdict, passed ones too, while "failures" below holds
        // only the places that were blamed.
        for (int k = 0; k < kv::diag::kCheckCount; ++k)
            j.field(kv::diag::checkName(static_cast<kv::diag::Check>(k)),
                    results.passedCheck(static_cast<kv::diag::Check>(k)));
        j.endObject();
        j.key("failures").beginArray();
        for (const Blame& b : blames(results, columns))
            j.beginObject()
                .field("check", b.check)
                .field("row", b.row)
                .field("column", b.column)
                .endObject();
        j.endArray();
        printJsonEnd(j, files, error);
    } else {
        std::printf("Open/short test: %s\n", engine.passed() ? "PASS" : "FAIL");
        for (int k = 0; k < kv::diag::kCheckCount; ++k) {
            const auto check = static_cast<kv::diag::Check>(k);
            // Only failed checks get a line: the check's text, followed by the places blamed on
            // it.
            if (results.passedCheck(check)) continue;
            std::printf("%s", kv::diag::failText(check).c_str());
            for (const Blame& b : blames(results, columns)) {
                if (b.check != kv::diag::checkName(check)) continue;
                // A node prints as (row,column). A -1 on one side leaves the whole row or column,
                // and with both at -1 nothing is added to the check's text.
                if (b.row >= 0 && b.column >= 0)
                    std::printf(" (%d,%d)", b.row, b.column);
                else if (b.row >= 0)
                    std::printf(" row %d", b.row);
                else if (b.column >= 0)
                    std::printf(" column %d", b.column);
            }
            std::printf("\n");
        }
        for (const auto& f : files) std::printf("wrote %s\n", f.c_str());
    }
    // A file error outranks the verdict: the exit is 40 for a passed and for a failed unit alike,
    // and a script finds the verdict in the printed result.
    if (!error.empty()) return fail(kFilesNotWritten, error);
    return engine.passed() ? kOk : kFailed;
}

// The noise engine's counterpart of OpenShortConsole: end stays empty until the run is over.
class NoiseConsole final : public kv::diag::NoiseObserver {
  public:
    void finished(kv::diag::NoiseEnd e) override { end = e; }
    std::optional<kv::diag::NoiseEnd> end;
};

// Follows the same course as openShort(), but the engine needs no thresholds file and no base
// wait, and the verdict is drawn here from the noise level.
int noise(Context& context, const Args& args) {
    TestRequest request;
    kv::diag::DiagnosticState state;
    int code = kOk;
    if (!begin(context, args,
               "test noise [--folder DIR] [--batch TEXT] [--unit ID] [--store URL] [--json]",
               request, state, code))
        return code;
    const auto& access = context.access();
    auto record = kv::results::beginRecord(access.facts, std::time(nullptr));
    const uint64_t startMs = kv::platform::systemClock().nowMs();

    kv::ClockTimerService timers(kv::platform::systemClock());
    NoiseConsole console;
    kv::diag::NoiseEngine engine(access, timers, console);
    // The engine is reset before it starts, and start() takes the finger threshold, which is
    // worked out from the connected controller.
    engine.reset();
    engine.start(kv::diag::fingerThreshold(access));
    while (!console.end) timers.advance(10);
    // Evaluated is the only end whose samples can be judged; the others stop here without files or
    // a record.
    if (*console.end != kv::diag::NoiseEnd::Evaluated)
        return incomplete(args, kv::diag::noiseEndName(*console.end));

    const auto& s = engine.samples();
    std::tm now{};
    const kv::diag::BatchRecord batch = batchRecord(request, now);
    // Passed and failed runs share this one folder, unlike the open/short test.
    const std::string folder = request.folder + "/" + kv::diag::kNoiseFolder + "/";
    std::vector<std::string> files;
    std::string error;
    if (kv::diag::ensureFolder(folder, error)) {
        const auto header = kv::diag::headerInfo(kv::diag::kNoiseFunction, access, batch);
        // The stem is made from now, the same reading that stamped the batch, so the file's name
        // and its header agree on the time.
        const auto w =
            kv::diag::writeNoiseFile(folder, context.model(), kv::diag::noiseStem(batch, now),
                                     kv::diag::noiseText(header, s));
        if (!w.ok()) {
            error = w.error;
        } else {
            files.push_back(w.path);
            const std::string png = w.stemPath + ".png";
            if (kv::diag::savePng(kv::diag::noisePicture(s, state.orientation.transposed), png,
                                  error))
                files.push_back(png);
        }
    }
    // The levels GREAT, GOOD and OK pass; POOR and BAD fail.
    const bool pass = s.level() <= 2;
    record.passed = pass;
    record.noise = kv::results::noiseRecord(s);
    keepTestRecord(args, request, std::move(record), "noise", startMs, files);
    // Indexed by the level itself, so a level must lie in 0 to 4; level 2 is OK and passes, level
    // 3 is POOR and fails.
    static const char* kLevels[] = {"GREAT", "GOOD", "OK", "POOR", "BAD"};
    // The order must follow the values 0, 1 and 2 of NoiseKind, because the loops below cast the
    // index to that type.
    const char* kinds[] = {"mutual", "sector", "self"};
    if (args.json) {
        Json j;
        j.beginObject().field("result", pass ? "pass" : "fail");
        j.field("level", s.level()).field("levelText", kLevels[s.level()]);
        // The level is the only check that decides this test, so the object has a single entry
        // with the same value as the result.
        j.key("checks").beginObject().field("level", pass).endObject();
        j.key("summary").beginObject();
        for (int k = 0; k < 3; ++k) {
            const auto& sum = s.kind(static_cast<kv::diag::NoiseKind>(k)).summary;
            j.key(kinds[k]).beginObject();
            // The keys differ only in case: M is the largest value and m the smallest, as in the
            // text output.
            j.key("A").value(sum.average, 2).key("M").value(sum.largest, 2);
            j.key("m").value(sum.smallest, 2).endObject();
        }
        j.endObject();
        j.key("failures").beginArray();
        // Lists the nodes graded noisy. The verdict comes from the level and not from this list,
        // so the list's length alone does not tell pass from fail.
        const auto& g = s.geometry();
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c)
                if (s.grade(r, c) == kv::diag::Grade::Noisy)
                    j.beginObject()
                        .field("check", "noisy")
                        .field("row", r)
                        .field("column", c)
                        .endObject();
        j.endArray();
        printJsonEnd(j, files, error);
    } else {
        std::printf("Noise level: %s (level %d, %s)\n", pass ? "PASS" : "FAIL", s.level(),
                    kLevels[s.level()]);
        for (int k = 0; k < 3; ++k) {
            const auto& sum = s.kind(static_cast<kv::diag::NoiseKind>(k)).summary;
            std::printf("%s A:%.02f M:%.02f m:%.02f\n", kinds[k], sum.average, sum.largest,
                        sum.smallest);
        }
        std::printf("best %.02f%% normal %.02f%% noisy %.02f%%\n", s.bestShare(), s.normalShare(),
                    s.noisyShare());
        for (const auto& f : files) std::printf("wrote %s\n", f.c_str());
    }
    // As in the open/short test, files that could not be written decide the exit before the
    // verdict does.
    if (!error.empty()) return fail(kFilesNotWritten, error);
    return pass ? kOk : kFailed;
}

}  // namespace

QTX_COMMAND("test open-short", "[--folder DIR] [--batch TEXT] [--unit ID] [--store URL] [--json]",
            "the open/short test; writes the result file and its picture into DIR/TestPass or "
            "DIR/TestFail",
            openShort);
QTX_COMMAND("test noise", "[--folder DIR] [--batch TEXT] [--unit ID] [--store URL] [--json]",
            "the noise level test; writes the noise file and its picture into DIR/Noise Level",
            noise);

}  // namespace qtx
