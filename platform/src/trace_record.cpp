#include "kvplatform/trace_record.h"

#include <cstdio>
#include <map>

#include "kvplatform/json.h"
#include "kvplatform/json_reader.h"

namespace kv::platform {
namespace {

// Takes two digits at a time, high half first: "2c" gives 2 << 4 | 12 = 0x2c. An odd length or a
// foreign character rejects the whole text, while empty text gives an empty vector, which is not
// the same as nullopt.
std::optional<std::vector<uint8_t>> unhex(const std::string& s) {
    if (s.size() % 2) return std::nullopt;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int h = hexDigit(s[i]), l = hexDigit(s[i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(h << 4 | l));
    }
    return out;
}

// A flat JSON object of string and unsigned number values.
// A trace line is one flat object of strings and numbers, as the tracer writes it.
bool flatObject(const std::string& line, std::map<std::string, std::string>& values,
                std::string& error) {
    const auto parsed = parseJson(line, error);
    if (!parsed) return false;
    if (parsed->kind != JsonValue::Kind::Object) {
        error = "not a JSON object";
        return false;
    }
    for (const auto& [key, value] : parsed->members) {
        if (value.kind != JsonValue::Kind::String && value.kind != JsonValue::Kind::Number) {
            error = "\"" + key + "\" is neither a string nor a number";
            return false;
        }
        values.emplace(key, value.text);
    }
    return true;
}

// Accepts decimal, or hexadecimal after a lower-case 0x. Ten characters are enough for both
// 4294967295 and 0xffffffff, and the limit keeps the sum well inside 64 bits, so the range test
// after the loop is reliable: 4294967296 is read correctly and then refused. A bare "0x" is taken
// as decimal and fails at the x.
std::optional<uint32_t> unsignedValue(const std::string& s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    size_t i = 0;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
        base = 16;
        i = 2;
    }
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        // hexDigit also knows letters, so the base test is what keeps them out of decimal numbers:
        // a gives 10, which is not below 10.
        if (d < 0 || d >= base) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
    }
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(v);
}

}  // namespace

std::string hexBytes(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

std::string formatTraceLine(const TraceRecord& r) {
    Json j;
    j.beginObject();
    j.field("time", r.time).field("transport", r.transport).field("device", r.device);
    j.field("direction", r.direction);
    if (!r.report.empty()) j.field("report", r.report);
    if (r.code) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", *r.code);
        j.field("code", code);
    }
    if (r.length) j.field("length", static_cast<int64_t>(*r.length));
    if (r.bytes) j.field("bytes", hexBytes(r.bytes->data(), r.bytes->size()));
    j.field("result", r.ok ? "ok" : "failed");
    if (r.rate) j.field("rate", r.rate);
    if (!r.vid.empty()) j.field("vid", r.vid);
    if (!r.pid.empty()) j.field("pid", r.pid);
    if (!r.location.empty()) j.field("location", r.location);
    if (!r.manufacturer.empty()) j.field("manufacturer", r.manufacturer);
    return j.endObject().str();
}

std::optional<TraceRecord> parseTraceLine(const std::string& line, std::string& error) {
    std::map<std::string, std::string> v;
    if (!flatObject(line, v, error)) return std::nullopt;
    TraceRecord r;
    for (const char* key : {"transport", "device", "direction", "result"}) {
        if (!v.count(key)) {
            error = std::string("\"") + key + "\" missing";
            return std::nullopt;
        }
    }
    r.time = v["time"];
    r.transport = v["transport"];
    r.device = v["device"];
    r.direction = v["direction"];
    r.report = v["report"];
    if (r.transport != "hid" && r.transport != "driver" && r.transport != "serial") {
        error = "unknown transport \"" + r.transport + "\"";
        return std::nullopt;
    }
    if (r.direction != "open" && r.direction != "close" && r.direction != "out" &&
        r.direction != "in" && r.direction != "line") {
        error = "unknown direction \"" + r.direction + "\"";
        return std::nullopt;
    }
    if (v["result"] != "ok" && v["result"] != "failed") {
        error = "result is neither \"ok\" nor \"failed\"";
        return std::nullopt;
    }
    r.ok = v["result"] == "ok";
    for (auto [key, target] : {std::pair{"code", &r.code}, std::pair{"length", &r.length}}) {
        if (!v.count(key)) continue;
        *target = unsignedValue(v[key]);
        if (!*target) {
            error = std::string("bad \"") + key + "\"";
            return std::nullopt;
        }
    }
    if (v.count("bytes")) {
        r.bytes = unhex(v["bytes"]);
        if (!r.bytes) {
            error = "\"bytes\" is not hexadecimal";
            return std::nullopt;
        }
    }
    if (v.count("rate")) {
        const auto rate = unsignedValue(v["rate"]);
        if (!rate || *rate > 0x7FFFFFFF) {
            error = "bad \"rate\"";
            return std::nullopt;
        }
        r.rate = static_cast<int>(*rate);
    }
    r.vid = v["vid"];
    r.pid = v["pid"];
    r.location = v["location"];
    r.manufacturer = v["manufacturer"];
    return r;
}

}  // namespace kv::platform
