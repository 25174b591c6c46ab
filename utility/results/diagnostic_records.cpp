#include "results/diagnostic_records.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kv::results {

std::string stationHost() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::vector<std::string> versionTexts(const KVVersionRecordA& v) {
    std::vector<std::string> texts;
    const int slaves = std::clamp(v.slaveCount, 0, 4);
    for (int i = 0; i <= slaves; ++i) texts.emplace_back(v.texts[i], strnlen(v.texts[i], 50));
    return texts;
}

UnitRecord beginRecord(const binding::DeviceFacts& facts, std::time_t now) {
    UnitRecord r;
    r.runId = newRunId();
    r.time = r.endTime = now;
    r.host = stationHost();
    r.programVersion = programVersion();
    r.model = facts.model;
    r.interface = binding::deviceTypeName(facts.type);
    if (facts.portIndex > 0) r.location = "port " + std::to_string(facts.portIndex);
    r.versionsBefore = r.versionsAfter = versionTexts(facts.versions);
    return r;
}

OpenShortRecord openShortRecord(const diag::CheckResults& results, const diag::FailMap& failMap,
                                const diag::Geometry& g) {
    OpenShortRecord o;
    o.present = true;
    o.rows = g.rows;
    o.columns = g.columns;
    for (int k = 0; k < diag::kCheckCount; ++k)
        if (!results.passedCheck(static_cast<diag::Check>(k)))
            o.failedChecks.emplace_back(diag::checkName(static_cast<diag::Check>(k)));
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            if (failMap.failed(r, c)) o.nodes.emplace_back(r, c);
    o.failedRows.assign(results.sensor.begin(), results.sensor.end());
    o.failedColumns.assign(results.driver.begin(), results.driver.end());
    return o;
}

NoiseRecord noiseRecord(const diag::NoiseSamples& s) {
    NoiseRecord n;
    n.present = s.evaluated();
    n.level = s.level();
    n.threshold = s.threshold();
    n.noisyShare = s.noisyShare();
    n.normalShare = s.normalShare();
    n.bestShare = s.bestShare();
    const auto& mutual = s.kind(diag::NoiseKind::Mutual).summary;
    n.average = mutual.average;
    n.largest = mutual.largest;
    n.smallest = mutual.smallest;
    return n;
}

}  // namespace kv::results
