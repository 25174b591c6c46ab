// qtx results summary and report over a database of a million unit records, for one batch
// of 10 000 units, on SQLite and on a PostgreSQL server of the benchmark's own. The floor
// is reading the batch's rows from the engine (the store's own query on its index); ours
// adds the figures (summary) and the HTML with its three pictures (report).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "generate.h"
#include "kvsim_process.h"
#include "pg_server.h"
#include "results/report.h"
#include "results/summary.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kRecords = 1000000;
// Batches count from 0, so 1 000 000 records in batches of 10 000 give numbers 0 to 99, and batch
// 42 ("B0042") lies inside them.
const std::string kBatch = kvbench::batchName(42);

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The SQLite database, made once and kept beside the benchmark (it takes a while).
std::string sqliteDatabase() {
    // A path given here follows the same rule as the default one: with no .complete file beside
    // it, whatever is at that path is removed and generated anew.
    const char* given = std::getenv("KV_RESULTS_BENCH_DB");
    const std::string path = given ? given : std::string(KV_BENCH_DATA) + "/results-1m.sqlite";
    // Only the marker's existence counts, not its content. After a change to kRecords or to the
    // generator, delete the marker, or the old database is used again.
    if (std::filesystem::exists(path + ".complete")) return path;
    std::filesystem::remove(path);
    std::fprintf(stderr, "generating %ld records into %s\n", kRecords, path.c_str());
    std::string error;
    auto store = kv::results::openStore(path, error);
    const auto began = Clock::now();
    if (!kvbench::generateRecords(*store, kRecords, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::fprintf(stderr, "generated in %.0f s\n", msSince(began) / 1000);
    // Written only after generation has succeeded, so a run broken off halfway leaves no marker
    // and the next run starts from an empty path.
    std::ofstream(path + ".complete") << kRecords << "\n";
    return path;
}

// Opened on the first call and shared by both SQLite benchmarks. The call is made before the timed
// loop, so generating the database is not measured.
kv::results::ResultStore& sqliteStore() {
    static const auto store = [] {
        std::string error;
        return kv::results::openStore(sqliteDatabase(), error);
    }();
    return *store;
}

kv::results::ResultStore* serverStore() {
    static kvtest::PgServer* server = nullptr;
    static std::unique_ptr<kv::results::ResultStore> store;
    // The pointer is set even when the server fails to start, so a second call does not try again:
    // it returns the still empty store, and that benchmark is skipped too.
    if (server) return store.get();
    server = new kvtest::PgServer;
    if (!server->ok()) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", server->error().c_str());
        return nullptr;
    }
    std::string error;
    store = kv::results::openStore(server->url(), error);
    const auto began = Clock::now();
    if (!kvbench::generateRecords(*store, kRecords, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "generated %ld records on the server in %.0f s\n", kRecords,
                 msSince(began) / 1000);
    return store.get();
}

enum class Question { Summary, Report };

// Both times run from the same start, so ours contains the floor: 40 ms of reading and 10 ms of
// figures give floor 40, ours 50 and ratio 1.25. A null store or a failed query marks the
// benchmark as skipped and sets no counters.
void ask(benchmark::State& state, kv::results::ResultStore* store, Question q) {
    if (!store) {
        state.SkipWithError("no store");
        return;
    }
    kv::results::Filter filter;
    filter.batch = kBatch;
    double floorMs = 0, oursMs = 0;
    size_t units = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        // A new vector for each iteration, so the floor includes allocating the rows.
        std::vector<kv::results::UnitRow> rows;
        std::string error;
        if (!store->rows(filter, rows, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        floorMs += msSince(began);
        const auto s = kv::results::summarize(rows);
        const std::string out = q == Question::Summary ? kv::results::summaryText(s)
                                                       : kv::results::reportHtml(s, kBatch);
        benchmark::DoNotOptimize(out.data());
        oursMs += msSince(began);
        units = static_cast<size_t>(s.total.units);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["units"] = static_cast<double>(units);
    state.counters["ours_ms"] = oursMs / n;
    state.counters["floor_ms"] = floorMs / n;
    // The iteration count cancels out, so the ratio of the sums equals the ratio of the means.
    state.counters["ratio"] = floorMs > 0 ? oursMs / floorMs : 0;
}

void BM_SqliteSummary(benchmark::State& s) {
    ask(s, &sqliteStore(), Question::Summary);
}
void BM_SqliteReport(benchmark::State& s) {
    ask(s, &sqliteStore(), Question::Report);
}
void BM_ServerSummary(benchmark::State& s) {
    ask(s, serverStore(), Question::Summary);
}
void BM_ServerReport(benchmark::State& s) {
    ask(s, serverStore(), Question::Report);
}

// Real time, because a PostgreSQL server works in processes of its own, whose CPU time this
// process's clock would miss; SQLite is timed alike to stay comparable.
BENCHMARK(BM_SqliteSummary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerSummary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Comes before the run because the stores are opened from inside the benchmarks.
    kvtest::useOwnFolders(std::string(KV_BENCH_DATA) + "/home");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
