// The Parameters page over the virtual HID socket to kvsim --hid:
//  - a page refresh (every parameter group read, every tab page loaded, the tabs rebuilt),
//    with the firmware's tables kept and with them read again (the Refresh button);
//  - Apply of one changed item as the user waits for it: the writes and the store, the
//    controller's reset, its re-detection and the reload of the window and its pages.
// Each is reported beside its floor: the exchanges it makes with the controller (counted
// once, at start, from a trace of the library, KV_TRACE) times the time of one exchange,
// measured in the same run just before every timed iteration (a block of SendCmds), plus
// the time the controller is away after a reset. The spread of the exchange time over the
// run is printed with it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "context.h"
#include "core/messages.h"
#include "kvplatform/backend.h"
#include "kvsim_process.h"
#include "pages/params/para_page.h"
#include "parameters/item_view.h"
#include "platform/system_environment.h"
#include "qt/qt_timer_service.h"
#include "windows/main_window.h"

namespace {

using namespace kv::shell;
using Clock = std::chrono::steady_clock;

constexpr int kResetMs = 300;  // kvsim's reset_ms: the controller is away this long

// The exchange the floor is made of: an item read (the group mask), as the page sends them.
constexpr uint8_t kItemRead[5] = {0xF6, 0, 0, 0, 0};

std::string libraryFile() {
    const char* p = std::getenv("KV_LIBRARY");
    return p ? p : "libKV_Standard.so";
}

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// The program as it runs: its context, the main window with its pages, on Qt's timers.
struct Program {
    QtTimerService timers;
    kv::testing::ScriptedPrompts prompts;
    SystemEnvironment environment;
    std::unique_ptr<ShellContext> context;
    std::unique_ptr<CQTXUtilityDlg> window;
    bool ready = false;

    Program() {
        ShellServices services;
        services.timers = &timers;
        services.prompts = &prompts;
        services.environment = &environment;
        services.libraryFile = libraryFile();
        services.output = [](const std::string&) {};
        context = std::make_unique<ShellContext>(services);
        window = std::make_unique<CQTXUtilityDlg>(*context);
        window->initialise();
        ready = context->binder.device != KV_NO_DEVICE && page().available();
    }
    ~Program() {
        window->exitPath();
        window.reset();
        QCoreApplication::processEvents();
    }
    CKVParaDlg& page() { return *static_cast<CKVParaDlg*>(window->pages().parameters); }
    // One item changed, so that an Apply writes exactly one item.
    void changeOneItem() {
        auto item = kv::params::itemOf(context->parameters.records, 3, 1);
        item.setValue(item.value() == 5 ? 6 : 5);
    }
    bool refresh() {
        page().deviceRefreshed();
        return page().available();
    }
    // Apply, then the event loop until the controller is back and the window reloaded (the
    // refresh runs right after the detection that opens the device).
    bool applyAndReload() {
        prompts.shown.clear();
        page().apply();
        if (!prompts.shown.empty()) return false;
        const auto t0 = Clock::now();
        while (context->binder.device == KV_NO_DEVICE) {
            if (microsSince(t0) > 10e6) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return page().available();
    }
    bool sendCmd() {
        uint8_t reply[5];
        return context->binder.api().SendCmd(context->access.handle, kItemRead, reply) == 1;
    }
};

// Exchanges (host-to-controller reports) of one refresh with the tables kept, one that
// reads them again, one whole Apply and one SendCmd.
struct Counts {
    double refresh = 0, refreshReading = 0, apply = 0, sendCmd = 0;
    bool ok = false;
};

struct Setup {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::unique_ptr<QApplication> app;
    Counts counts;
    bool ready = false;

    Setup() {
        const std::string root = dir.path();
        kvtest::useOwnFolders(root);
        const std::string socket = root + "/controller.sock";
        ready = sim.startSocket(
            "hid", socket, {"--set", "slaves=0", "--set", "reset_ms=" + std::to_string(kResetMs)});
        qputenv("KV_VIRTUAL_DEVICES", QByteArray::fromStdString(socket));
        static int argc = 1;
        static char name[] = "parameters_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        if (ready) counts = count(root + "/exchanges.trace");
    }

    // The trace's host-to-controller lines so far.
    static double outLines(const std::string& trace) {
        std::ifstream in(trace);
        double n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"direction\":\"out\"") != std::string::npos) ++n;
        return n;
    }

    // A traced library of its own: it is loaded again for the timed runs.
    static Counts count(const std::string& trace) {
        Counts c;
        qputenv("KV_TRACE", QByteArray::fromStdString(trace));
        {
            Program p;
            if (p.ready) {
                double before = outLines(trace);
                p.refresh();
                c.refresh = outLines(trace) - before;
                before = outLines(trace);
                p.context->firmwareTables.readAgain();
                p.refresh();
                c.refreshReading = outLines(trace) - before;
                before = outLines(trace);
                p.changeOneItem();
                const bool applied = p.applyAndReload();
                c.apply = outLines(trace) - before;
                before = outLines(trace);
                for (int i = 0; i < 10; ++i) p.sendCmd();
                c.sendCmd = (outLines(trace) - before) / 10;
                c.ok = applied && c.refresh > 0 && c.apply > 0 && c.sendCmd > 0;
            }
        }
        qunsetenv("KV_TRACE");
        return c;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The time of one exchange on this channel now: a block of SendCmd round trips divided by
// their exchanges.
double exchangeMicros(Program& p, double exchangesPerSendCmd) {
    constexpr int kRounds = 300;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) p.sendCmd();
    return microsSince(start) / kRounds / exchangesPerSendCmd;
}

// The timed runs with the exchange time measured before each of them.
struct Runs {
    std::vector<double> exchangeUs;
    double totalUs = 0, floorUs = 0;

    void add(double exchangeUsNow, double runUs, double floorUsNow) {
        exchangeUs.push_back(exchangeUsNow);
        totalUs += runUs;
        floorUs += floorUsNow;
    }
    void report(benchmark::State& st, double exchanges, double fixedMs) {
        std::sort(exchangeUs.begin(), exchangeUs.end());
        const double n = static_cast<double>(exchangeUs.size());
        st.counters["exchanges"] = exchanges;
        st.counters["exchange_us"] = exchangeUs[exchangeUs.size() / 2];
        st.counters["exchange_us_min"] = exchangeUs.front();
        st.counters["exchange_us_max"] = exchangeUs.back();
        if (fixedMs > 0) st.counters["away_ms"] = fixedMs;
        st.counters["floor_ms"] = floorUs / 1000 / n;
        st.counters["measured_ms"] = totalUs / 1000 / n;
        st.counters["ratio"] = totalUs / floorUs;
    }
};

void pageRefresh(benchmark::State& st, bool readTablesAgain) {
    Setup& s = setup();
    if (!s.ready || !s.counts.ok) return st.SkipWithError("kvsim or the exchange count failed");
    Program p;
    if (!p.ready) return st.SkipWithError("no controller");
    const double exchanges = readTablesAgain ? s.counts.refreshReading : s.counts.refresh;
    Runs runs;
    for (auto _ : st) {
        const double exchangeUs = exchangeMicros(p, s.counts.sendCmd);
        if (readTablesAgain) p.context->firmwareTables.readAgain();
        const auto start = Clock::now();
        const bool ok = p.refresh();
        const double us = microsSince(start);
        st.SetIterationTime(us / 1e6);
        if (!ok) return st.SkipWithError("the refresh failed");
        runs.add(exchangeUs, us, exchanges * exchangeUs);
    }
    runs.report(st, exchanges, 0);
}

void BM_PageRefresh(benchmark::State& st) {
    pageRefresh(st, false);
}

void BM_PageRefreshReadingTables(benchmark::State& st) {
    pageRefresh(st, true);
}

void BM_ApplyOneItemToReload(benchmark::State& st) {
    Setup& s = setup();
    if (!s.ready || !s.counts.ok) return st.SkipWithError("kvsim or the exchange count failed");
    Program p;
    if (!p.ready) return st.SkipWithError("no controller");
    Runs runs;
    for (auto _ : st) {
        // The reset-settle timer of the last Apply runs out first.
        const auto settle = Clock::now();
        while (microsSince(settle) < 600e3)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double exchangeUs = exchangeMicros(p, s.counts.sendCmd);
        p.changeOneItem();
        const auto start = Clock::now();
        const bool ok = p.applyAndReload();
        const double us = microsSince(start);
        st.SetIterationTime(us / 1e6);
        if (!ok) return st.SkipWithError("Apply failed or the controller did not come back");
        runs.add(exchangeUs, us, s.counts.apply * exchangeUs + kResetMs * 1000.0);
    }
    runs.report(st, s.counts.apply, kResetMs);
}

// A serial controller at 9600 baud: the main window's whole refresh (versions, information,
// every page) with the firmware's tables kept, beside the line's floor: ten bits a byte,
// a six-byte command and a six-byte reply per exchange.
void BM_WindowRefreshSerial9600(benchmark::State& st) {
    Setup& hid = setup();  // the application
    if (!hid.ready) return st.SkipWithError("kvsim did not start");
    kvtest::KvsimProcess sim;
    const std::string pty = sim.startSerial({"--set", "baud=9600"});
    if (pty.empty()) return st.SkipWithError("kvsim --serial did not start");
    const QByteArray devices = qgetenv("KV_VIRTUAL_DEVICES");
    qputenv("KV_VIRTUAL_DEVICES", "");
    qputenv("KV_SERIAL_PORTS", QByteArray::fromStdString(pty));
    const std::string trace = hid.dir.file("serial.trace");
    {
        Program p;  // its start reads the tables once (and learns the line rate)
        if (!p.ready) return st.SkipWithError("no serial controller");
    }
    double exchanges = 0;
    {
        qputenv("KV_TRACE", QByteArray::fromStdString(trace));
        Program p;
        qunsetenv("KV_TRACE");
        const double before = Setup::outLines(trace);
        p.window->sink().sendMessage(kMsgEnvRefresh, 0, 0);
        exchanges = Setup::outLines(trace) - before;
    }
    Program p;
    double totalUs = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        p.window->sink().sendMessage(kMsgEnvRefresh, 0, 0);
        const double us = microsSince(start);
        totalUs += us;
        st.SetIterationTime(us / 1e6);
        if (!p.page().available()) return st.SkipWithError("the refresh failed");
    }
    const double measuredMs = totalUs / 1000 / static_cast<double>(st.iterations());
    const double floorMs = exchanges * 12 * 10 / 9600.0 * 1000;
    st.counters["exchanges"] = exchanges;
    st.counters["floor_ms"] = floorMs;
    st.counters["measured_ms"] = measuredMs;
    st.counters["ratio"] = measuredMs / floorMs;
    qputenv("KV_SERIAL_PORTS", "");
    qputenv("KV_VIRTUAL_DEVICES", devices);
}

}  // namespace

BENCHMARK(BM_WindowRefreshSerial9600)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRefresh)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRefreshReadingTables)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOneItemToReload)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
