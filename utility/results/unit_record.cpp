/*
 * Converts a unit's test record to one line of JSON and back, and makes the run ids and time texts
 * such a line needs. recordLine and parseRecordLine are a pair: a key or verdict word changed in
 * one must be changed in the other, and lines already written must stay readable. Reading is
 * strict about the start time and the overall result, without which a line is refused, and lenient
 * about the rest, which falls back or is left out. The run id is what lets the store recognise a
 * record it already holds, so a line without one gets an id computed from its own text.
 */
#include "results/unit_record.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "common/json.h"
#include "kvplatform/json_reader.h"

#ifndef KV_PROGRAM_VERSION
// Stands in when the build defines no version.
#define KV_PROGRAM_VERSION "0"
#endif

namespace kv::results {
namespace {

// High half of each byte first, so 0x4f gives "4f".
std::string hexOf(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The 64-bit FNV-1a hash, with the multiplication wrapping at 64 bits. Run ids of older lines are
// built from it, so any change here would give those lines new ids and let them be stored a second
// time.
uint64_t fnv1a(const std::string& text, uint64_t basis) {
    uint64_t h = basis;
    // Read as unsigned, since a negative char would be sign-extended and change the upper bits of
    // the hash.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// An older line's run id: the same line always gives the same id.
std::string lineRunId(const std::string& line) {
    uint8_t bytes[16];
    // Two starting values give two different hashes of the same text, together 128 bits.
    const uint64_t a = fnv1a(line, 0xcbf29ce484222325ULL), b = fnv1a(line, 0x84222325cbf29ce4ULL);
    // Shifting the bytes out, lowest first, gives the same id on machines of either byte order.
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(a >> (8 * i));
        bytes[8 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
    // 15 bytes make 30 digits, 31 characters with the "j". As "j" is no hex digit, such an id can
    // never equal one from newRunId.
    return "j" + hexOf(bytes, 15);
}

void strings(Json& j, const char* name, const std::vector<std::string>& texts) {
    j.key(name).beginArray();
    for (const auto& t : texts) j.value(t);
    j.endArray();
}

void numbers(Json& j, const char* name, const std::vector<int>& values) {
    j.key(name).beginArray();
    for (int v : values) j.value(v);
    j.endArray();
}

// A number of a line as a whole number within the type's range (a line may say anything).
template <typename T>
T whole(double v) {
    // Must come first: NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (!(v == v)) return 0;  // NaN
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    // The limits are compared inclusively because the largest int64_t becomes 2^63 as a double,
    // one more than the type holds. Anything between is cut towards zero: 3.9 gives 3, while 1e12
    // as an int gives 2147483647.
    return v <= lo   ? std::numeric_limits<T>::min()
           : v >= hi ? std::numeric_limits<T>::max()
                     : static_cast<T>(v);
}

// Entries that are not numbers are skipped: [1, "x", 2.7] gives 1 and 2. A missing key gives an
// empty list.
std::vector<int> intsOf(const JsonValue& o, const char* name) {
    std::vector<int> out;
    if (const JsonValue* v = o.find(name); v && v->kind == JsonValue::Kind::Array)
        for (const auto& item : v->items)
            if (item.kind == JsonValue::Kind::Number) out.push_back(whole<int>(item.toNumber()));
    return out;
}

void readOpenShort(const JsonValue& o, OpenShortRecord& r) {
    // Set because the object is there, even when it is empty; recordLine writes the section back
    // only when this is set.
    r.present = true;
    r.rows = whole<int>(o.number("rows"));
    r.columns = whole<int>(o.number("columns"));
    r.failedChecks = o.strings("failedChecks");
    // An entry that is not an array of exactly two items is dropped and the other nodes are kept.
    if (const JsonValue* nodes = o.find("nodes"); nodes && nodes->kind == JsonValue::Kind::Array)
        for (const auto& n : nodes->items)
            if (n.kind == JsonValue::Kind::Array && n.items.size() == 2)
                r.nodes.emplace_back(whole<int>(n.items[0].toNumber()),
                                     whole<int>(n.items[1].toNumber()));
    r.failedRows = intsOf(o, "failedRows");
    r.failedColumns = intsOf(o, "failedColumns");
}

void readNoise(const JsonValue& o, NoiseRecord& r) {
    r.present = true;
    r.level = whole<int>(o.number("level"));
    r.threshold = whole<int>(o.number("threshold"));
    r.noisyShare = o.number("noisyShare");
    r.normalShare = o.number("normalShare");
    r.bestShare = o.number("bestShare");
    r.average = o.number("average");
    r.largest = o.number("largest");
    r.smallest = o.number("smallest");
}

}  // namespace

// The first version text after the run wins; the one from before serves when that is missing or
// empty.
std::string UnitRecord::firmware() const {
    if (!versionsAfter.empty() && !versionsAfter[0].empty()) return versionsAfter[0];
    return versionsBefore.empty() ? std::string() : versionsBefore[0];
}

// Named checks replace the open/short step, so that one fault is not counted twice: with two
// failed checks the result holds both check names but not the step's. Other failed steps come
// first, in the order they ran in the record.
std::vector<std::string> UnitRecord::failures() const {
    // A failed open/short step counts by the checks that failed, when the record names them.
    const bool checksNamed = !openShort.failedChecks.empty();
    std::vector<std::string> out;
    for (const auto& s : steps)
        if (!s.passed && !(checksNamed && s.name == kOpenShortStep)) out.push_back(s.name);
    for (const auto& c : openShort.failedChecks) out.push_back(c);
    return out;
}

std::string newRunId() {
    // Zeroed at the start, because all 16 bytes go into the id even when neither source below
    // fills them.
    uint8_t bytes[16] = {};
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from where the last
    // call ended.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) break;  // a kernel without getrandom: the time and process fill in
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        // Nanoseconds stay below 2^30, so the shifted seconds do not overlap them.
        const uint64_t mix = (static_cast<uint64_t>(ts.tv_sec) << 30) ^ ts.tv_nsec ^
                             (static_cast<uint64_t>(getpid()) << 48);
        // Replaces the first 8 bytes only.
        std::memcpy(bytes, &mix, sizeof mix);
    }
    return hexOf(bytes, sizeof bytes);
}

const char* programVersion() {
    return KV_PROGRAM_VERSION;
}

// Local time with its offset from UTC, so the text names one exact moment even when read in
// another time zone.
std::string isoTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

std::optional<std::time_t> parseIsoTime(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S%z", &tm);
    // Text left over after the offset makes the whole time invalid, as does a missing offset.
    if (!end || *end) return std::nullopt;
    // Saved before timegm, which normalises the structure and may reset the offset. For
    // 07:30:00+0200, timegm reads 07:30 as UTC and taking off 7200 seconds gives the true 05:30.
    const long offset = tm.tm_gmtoff;
    return timegm(&tm) - offset;
}

namespace {

// Only blanks at the end are removed. For a text of nothing but blanks the search returns npos,
// which plus 1 wraps to 0 and gives an empty text.
std::vector<std::string> trimmedTexts(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
    return out;
}

}  // namespace

std::string recordLine(const UnitRecord& r) {
    Json j;
    j.beginObject();
    j.field("schema", r.schema);
    j.field("runId", r.runId);
    j.field("unitId", r.unitId);
    j.field("time", isoTime(r.time));
    j.field("endTime", isoTime(r.endTime));
    j.field("host", r.host);
    j.field("programVersion", r.programVersion);
    j.field("model", r.model);
    j.field("interface", r.interface);
    j.field("location", r.location);
    j.field("batch", r.batch);
    // The version texts without the blanks the display pads them with.
    strings(j, "versionsBefore", trimmedTexts(r.versionsBefore));
    strings(j, "versionsAfter", trimmedTexts(r.versionsAfter));
    j.key("steps").beginArray();
    for (const auto& s : r.steps) {
        j.beginObject().field("step", s.name).field("verdict", s.passed ? "pass" : "fail");
        strings(j, "lines", s.lines);
        j.field("durationMs", s.durationMs).endObject();
    }
    j.endArray();
    // The section is left out when the test has no such result, and parseRecordLine then leaves
    // present unset; the noise section works the same way.
    if (r.openShort.present) {
        const auto& o = r.openShort;
        j.key("openShort").beginObject().field("rows", o.rows).field("columns", o.columns);
        strings(j, "failedChecks", o.failedChecks);
        j.key("nodes").beginArray();
        for (const auto& [row, column] : o.nodes)
            j.beginArray().value(row).value(column).endArray();
        j.endArray();
        numbers(j, "failedRows", o.failedRows);
        numbers(j, "failedColumns", o.failedColumns);
        j.endObject();
    }
    if (r.noise.present) {
        const auto& n = r.noise;
        j.key("noise").beginObject().field("level", n.level).field("threshold", n.threshold);
        j.key("noisyShare").value(n.noisyShare, 4).key("normalShare").value(n.normalShare, 4);
        j.key("bestShare").value(n.bestShare, 4).key("average").value(n.average, 3);
        j.key("largest").value(n.largest, 3).key("smallest").value(n.smallest, 3);
        j.endObject();
    }
    j.field("resultFile", r.resultFile);
    strings(j, "files", r.files);
    // parseRecordLine accepts no other words than these two.
    j.field("result", r.passed ? "pass" : "fail");
    j.endObject();
    return j.str() + "\n";
}

std::optional<UnitRecord> parseRecordLine(const std::string& raw) {
    // Works on a copy without its line ending, so that a line gives the same computed run id
    // whether it was passed with "\n", "\r\n" or neither.
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::string error;
    const auto doc = parseJson(line, error);
    if (!doc || doc->kind != JsonValue::Kind::Object) return std::nullopt;
    const JsonValue& o = *doc;
    const auto start = parseIsoTime(o.string("time"));
    const std::string result = o.string("result");
    // A record without a moment or a clear verdict could not be counted, so the line is refused as
    // a whole.
    if (!start || (result != "pass" && result != "fail")) return std::nullopt;
    UnitRecord r;
    // A line that names no schema is taken as schema 1.
    r.schema = whole<int>(o.number("schema", 1));
    r.runId = o.string("runId");
    if (r.runId.empty()) r.runId = lineRunId(line);
    r.unitId = o.string("unitId");
    r.time = *start;
    // A missing or unreadable end time becomes the start time and does not refuse the line.
    r.endTime = parseIsoTime(o.string("endTime")).value_or(*start);
    r.host = o.string("host");
    r.programVersion = o.string("programVersion");
    r.model = o.string("model");
    r.interface = o.string("interface");
    r.location = o.string("location");
    r.batch = o.string("batch");
    // The first journals wrote these three keys in snake case.
    r.versionsBefore = o.strings(o.find("versionsBefore") ? "versionsBefore" : "versions_before");
    r.versionsAfter = o.strings(o.find("versionsAfter") ? "versionsAfter" : "versions_after");
    // Any verdict other than "pass" makes a step failed, unlike the overall result, where an
    // unknown word refuses the line.
    if (const JsonValue* steps = o.find("steps"); steps && steps->kind == JsonValue::Kind::Array)
        for (const auto& s : steps->items)
            r.steps.push_back({s.string("step"), s.string("verdict") == "pass", s.strings("lines"),
                               whole<int64_t>(s.number("durationMs"))});
    if (const JsonValue* os = o.find("openShort"); os && os->kind == JsonValue::Kind::Object)
        readOpenShort(*os, r.openShort);
    if (const JsonValue* n = o.find("noise"); n && n->kind == JsonValue::Kind::Object)
        readNoise(*n, r.noise);
    r.resultFile = o.string(o.find("resultFile") ? "resultFile" : "result_file");
    r.files = o.strings("files");
    // A line that lists no files but names a result file gets that one as its list, so users of
    // files need not look at both.
    if (r.files.empty() && !r.resultFile.empty()) r.files.push_back(r.resultFile);
    r.passed = result == "pass";
    return r;
}

}  // namespace kv::results
