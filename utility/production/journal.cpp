#include "production/journal.h"

#include <filesystem>

#include "common/json.h"
#include "kvplatform/append_file.h"

namespace kv::production {
namespace {

std::string isoTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

void versions(Json& j, const char* name, const std::vector<std::string>& texts) {
    j.key(name).beginArray();
    // The version texts without the blanks the display pads them with.
    for (const auto& t : texts) j.value(t.substr(0, t.find_last_not_of(' ') + 1));
    j.endArray();
}

}  // namespace

std::string journalLine(const RunRecord& r) {
    Json j;
    j.beginObject();
    j.field("time", isoTime(r.time));
    j.field("host", r.host);
    j.field("model", r.model);
    versions(j, "versionsBefore", r.versionsBefore);
    versions(j, "versionsAfter", r.versionsAfter);
    j.key("steps").beginArray();
    for (const auto& s : r.steps) {
        j.beginObject().field("step", s.name).field("verdict", s.passed ? "pass" : "fail");
        j.key("lines").beginArray();
        for (const auto& l : s.lines) j.value(l);
        j.endArray().endObject();
    }
    j.endArray();
    j.field("resultFile", r.resultFile);
    j.field("result", r.passed ? "pass" : "fail");
    j.endObject();
    return j.str() + "\n";
}

bool appendJournal(const std::string& folder, const RunRecord& record, std::string& error) {
    if (folder.empty()) {
        error = "no result folder is set";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    return platform::appendRecord((std::filesystem::path(folder) / kJournalName).string(),
                                  journalLine(record), error);
}

}  // namespace kv::production
