// qtx results: the unit records of the results store. import loads journals, sync stores what
// the journals still hold for the store, summary and report answer the line's questions.
#include <cstdio>
#include <filesystem>

#include "command.h"
#include "json.h"
#include "results/journal_sync.h"
#include "results/report.h"
#include "results/store.h"
#include "results/summary.h"
#include "store_option.h"

namespace qtx {

// Turns the command line into an open store that the caller owns. An explicit --store wins;
// without one the configured location is used. Each path that returns null has reported its error
// first, so callers only have to return an exit code.
std::unique_ptr<kv::results::ResultStore> storeOf(const Args& args) {
    std::string location;
    if (auto given = args.option("store")) {
        location = *given;
        // The comma operator drops the exit code of fail, since this function returns a pointer.
        if (location.empty()) return fail(kUsage, "--store needs a URL or a file"), nullptr;
    } else {
        std::string problem;
        location = kv::results::configuredStoreLocation(problem);
        // A problem with the configuration is only a warning: the location returned with it is
        // still tried.
        if (!problem.empty()) std::fprintf(stderr, "qtx: %s\n", problem.c_str());
    }
    std::string error;
    auto store = kv::results::openStore(location, error);
    if (!store) fail(kFailed, error);
    return store;
}

namespace {

constexpr const char* kFilterUsage = "[--batch B] [--since T] [--station S] [--store URL]";

// "2027-01-03", "2027-01-03T08:00:00" (local time) or with its offset ("...+0100").
std::optional<std::time_t> sinceTime(const std::string& text) {
    if (auto t = kv::results::parseIsoTime(text)) return t;
    for (const char* format : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"}) {
        // Cleared for each format, because a failed strptime may leave fields behind.
        std::tm tm{};
        const char* end = strptime(text.c_str(), format, &tm);
        // The whole text must match: on "2027-01-03T08" the plain date format stops at the T, so
        // it does not accept it as a date.
        if (end && !*end) {
            // Lets mktime work out whether daylight saving time holds on that date; a bare date
            // means local midnight.
            tm.tm_isdst = -1;
            return std::mktime(&tm);
        }
    }
    return std::nullopt;
}

// Fills the filter and a title that names each condition, such as "Unit records, batch 7, since
// 2027-01-03". False comes after a message.
bool filterOf(const Args& args, kv::results::Filter& f, std::string& title) {
    f.batch = args.option("batch");
    f.station = args.option("station");
    title = "Unit records";
    if (f.batch) title += ", batch " + *f.batch;
    if (f.station) title += ", station " + *f.station;
    if (auto since = args.option("since")) {
        f.since = sinceTime(*since);
        if (!f.since) {
            fail(kUsage, "--since " + *since + ": not a time (2027-01-03 or 2027-01-03T08:00:00)");
            return false;
        }
        title += ", since " + *since;
    }
    // An option given without its value would otherwise read as absent and widen the selection.
    // --store is checked too, as storeOf would fall back to the configured store.
    for (const char* name : {"batch", "station", "since", "store"})
        if (args.flag(name) && !args.option(name)) {
            fail(kUsage, std::string("--") + name + " needs a value");
            return false;
        }
    return true;
}

// The flag all does two jobs: it is handed on to syncJournal, and it makes naming a journal
// mandatory. Without it an empty list falls back to the remembered journals.
int loadJournals(const Args& args, bool all) {
    auto journals = args.positional({"store"});
    if (journals.empty() && !all) {
        // The journals this machine's stations wrote, but those removed since.
        for (const auto& j : kv::results::rememberedJournals())
            if (std::filesystem::exists(j)) journals.push_back(j);
    }
    if (journals.empty())
        return fail(kUsage, all ? "usage: qtx results import JOURNAL... [--store URL] [--json]"
                                : "no journal to sync: name one (qtx results sync JOURNAL...)");
    auto store = storeOf(args);
    if (!store) return kFailed;
    int code = kOk;
    kv::results::SyncCount total;
    for (const auto& journal : journals) {
        // A fresh count per journal, so that the totals add each one once.
        kv::results::SyncCount count;
        std::string error;
        if (!kv::results::syncJournal(*store, journal, all, count, error)) {
            std::fprintf(stderr, "qtx: %s\n", error.c_str());
            // The remaining journals are still processed. One failure is enough for the exit code,
            // and what the failed journal counted still enters the totals.
            code = kFailed;
        }
        total.read += count.read;
        total.added += count.added;
        total.skipped += count.skipped;
        if (!args.json)
            std::printf("%s: %d records, %d stored now, %d lines not records\n", journal.c_str(),
                        count.read, count.added, count.skipped);
    }
    // One object for the whole run, so that several journals still give a single JSON document;
    // their errors went to stderr.
    if (args.json) {
        Json j;
        j.beginObject().field("store", store->name()).field("journals", int(journals.size()));
        j.field("records", total.read).field("stored", total.added);
        j.field("notRecords", total.skipped).endObject();
        std::printf("%s\n", j.str().c_str());
    }
    return code;
}

int import(Context&, const Args& args) {
    return loadJournals(args, true);
}

int sync(Context&, const Args& args) {
    return loadJournals(args, false);
}

// The shared path of summary and report: filter, store, rows, then the figures. code is set ahead
// of the stages that can fail and means something only when false is returned; after success it
// still holds kFailed.
bool query(const Args& args, kv::results::Summary& summary, std::string& title, int& code) {
    kv::results::Filter filter;
    code = kUsage;
    if (!filterOf(args, filter, title)) return false;
    code = kFailed;
    auto store = storeOf(args);
    if (!store) return false;
    std::vector<kv::results::UnitRow> rows;
    std::string error;
    if (!store->rows(filter, rows, error)) {
        fail(kFailed, error);
        return false;
    }
    summary = kv::results::summarize(rows);
    return true;
}

int summary(Context&, const Args& args) {
    if (!args.positional({"batch", "since", "station", "store"}).empty())
        return fail(kUsage,
                    std::string("usage: qtx results summary ") + kFilterUsage + " [--json]");
    kv::results::Summary s;
    std::string title;
    int code = kOk;
    if (!query(args, s, title, code)) return code;
    std::fputs((args.json ? summaryJson(s) : summaryText(s)).c_str(), stdout);
    return kOk;
}

int report(Context&, const Args& args) {
    const auto files = args.positional({"batch", "since", "station", "store"});
    if (files.size() != 1)
        return fail(kUsage, std::string("usage: qtx results report FILE.html ") + kFilterUsage);
    kv::results::Summary s;
    std::string title;
    int code = kOk;
    if (!query(args, s, title, code)) return code;
    std::string error;
    // Written only after the query succeeded, so a bad filter or a store that does not open leaves
    // an existing report untouched.
    if (!kv::results::writeReport(files[0], s, title, error)) return fail(kFailed, error);
    std::printf("wrote %s (%d units)\n", files[0].c_str(), s.total.units);
    return kOk;
}

}  // namespace

QTX_COMMAND("results import", "JOURNAL... [--store URL] [--json]",
            "stores every record of the journals (each once)", import);
QTX_COMMAND("results sync", "[JOURNAL...] [--store URL] [--json]",
            "stores what the journals still hold for the store (default: this machine's)", sync);
QTX_COMMAND("results summary", "[--batch B] [--since T] [--station S] [--store URL] [--json]",
            "units, first-pass and final yield, failures by check, rows, columns, nodes", summary);
QTX_COMMAND("results report", "FILE.html [--batch B] [--since T] [--station S] [--store URL]",
            "the same as one HTML file with its charts and the node heat map", report);

}  // namespace qtx
