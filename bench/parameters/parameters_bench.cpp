// The Parameters page over the virtual HID socket to kvsim --hid: a page refresh (every
// parameter group read, every tab page loaded, the tabs rebuilt) and an Apply that writes
// one changed item and stores it. Each is reported beside its floor: the number of
// exchanges it makes with the controller times the time of one exchange (a SendCmd of an item read)
// measured in the same run. The exchanges are counted once, at start, from a trace of the
// library (KV_TRACE); the timed runs use a library loaded again without tracing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <fstream>
#include <memory>

#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "context.h"
#include "kvplatform/backend.h"
#include "kvsim_process.h"
#include "pages/params/para_page.h"
#include "parameters/item_view.h"
#include "platform/system_environment.h"

namespace {

using namespace kv::shell;
using Clock = std::chrono::steady_clock;

// The exchange the floor is made of: an item read (the group mask), as the page sends them.
constexpr uint8_t kItemRead[5] = {0xF6, 0, 0, 0, 0};

std::string libraryFile() {
    const char* p = std::getenv("KV_LIBRARY");
    return p ? p : "libKV_Standard.so";
}

// The program's context with the library bound and the controller detected, and the
// Parameters page on it.
struct Program {
    kv::ClockTimerService timers{kv::platform::systemClock()};
    kv::testing::ScriptedPrompts prompts;
    SystemEnvironment environment;
    std::unique_ptr<ShellContext> context;
    std::unique_ptr<CKVParaDlg> page;
    bool ready = false;

    Program() {
        ShellServices services;
        services.timers = &timers;
        services.prompts = &prompts;
        services.environment = &environment;
        services.libraryFile = libraryFile();
        services.output = [](const std::string&) {};
        context = std::make_unique<ShellContext>(services);
        if (!context->binder.bind(nullptr, libraryFile())) return;
        auto sleep = [](int ms) { kv::platform::systemClock().sleepMs(ms); };
        if (!kv::binding::detectDevice(context->access, sleep) ||
            !kv::binding::readDevice(context->access))
            return;
        kv::binding::deriveFlags(context->access);
        page = std::make_unique<CKVParaDlg>(*context, nullptr);
        page->initialise();
        page->deviceRefreshed();
        ready = page->available();
    }
    ~Program() {
        page.reset();
        context->binder.unbind();
    }
    // One item changed, so that an Apply writes exactly one item.
    void changeOneItem() {
        auto item = kv::params::itemOf(context->parameters.records, 3, 1);
        item.setValue(item.value() == 5 ? 6 : 5);
    }
    void apply() { page->apply(); }
    bool sendCmd() {
        uint8_t reply[5];
        return context->binder.api().SendCmd(context->access.handle, kItemRead, reply) == 1;
    }
};

// Exchanges (host-to-controller reports) of one refresh, one Apply and one SendCmd.
struct Counts {
    double refresh = 0, apply = 0, sendCmd = 0;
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
        ready = sim.startSocket("hid", socket, {"--set", "slaves=0"});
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
                p.page->deviceRefreshed();
                c.refresh = outLines(trace) - before;
                before = outLines(trace);
                p.changeOneItem();
                p.apply();
                c.apply = outLines(trace) - before;
                before = outLines(trace);
                for (int i = 0; i < 10; ++i) p.sendCmd();
                c.sendCmd = (outLines(trace) - before) / 10;
                c.ok = c.refresh > 0 && c.apply > 0 && c.sendCmd > 0;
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

// The time of one exchange on this channel now: SendCmd round trips divided by their
// exchanges.
double exchangeMicros(Program& p, double exchangesPerSendCmd) {
    constexpr int kRounds = 200;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) p.sendCmd();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return us / kRounds / exchangesPerSendCmd;
}

void report(benchmark::State& st, double exchanges, double exchangeUs, double totalUs) {
    const double measuredMs = totalUs / 1000 / static_cast<double>(st.iterations());
    const double floorMs = exchanges * exchangeUs / 1000;
    st.counters["exchanges"] = exchanges;
    st.counters["exchange_us"] = exchangeUs;
    st.counters["floor_ms"] = floorMs;
    st.counters["measured_ms"] = measuredMs;
    st.counters["ratio"] = measuredMs / floorMs;
}

void BM_PageRefresh(benchmark::State& st) {
    Setup& s = setup();
    if (!s.ready || !s.counts.ok) return st.SkipWithError("kvsim or the exchange count failed");
    Program p;
    if (!p.ready) return st.SkipWithError("no controller");
    const double exchangeUs = exchangeMicros(p, s.counts.sendCmd);
    double totalUs = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        p.page->deviceRefreshed();
        const auto d = std::chrono::duration<double, std::micro>(Clock::now() - start);
        totalUs += d.count();
        st.SetIterationTime(d.count() / 1e6);
        if (!p.page->available()) return st.SkipWithError("the refresh failed");
    }
    report(st, s.counts.refresh, exchangeUs, totalUs);
}

void BM_ApplyOneItem(benchmark::State& st) {
    Setup& s = setup();
    if (!s.ready || !s.counts.ok) return st.SkipWithError("kvsim or the exchange count failed");
    Program p;
    if (!p.ready) return st.SkipWithError("no controller");
    const double exchangeUs = exchangeMicros(p, s.counts.sendCmd);
    double totalUs = 0;
    for (auto _ : st) {
        p.changeOneItem();
        p.prompts.shown.clear();
        const auto start = Clock::now();
        p.apply();
        const auto d = std::chrono::duration<double, std::micro>(Clock::now() - start);
        totalUs += d.count();
        st.SetIterationTime(d.count() / 1e6);
        if (!p.prompts.shown.empty()) return st.SkipWithError("Apply failed");
    }
    report(st, s.counts.apply, exchangeUs, totalUs);
}

}  // namespace

BENCHMARK(BM_PageRefresh)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOneItem)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
