// Writes journal lines into the folder given: a full record of today and a first-journal line.
#include <cstdio>
#include <fstream>
#include <string>

#include "results/unit_record.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    kv::results::UnitRecord r;
    r.runId = "0123456789abcdef0123456789abcdef";
    r.unitId = "U\"1\"";
    r.time = 1767225600;
    r.endTime = r.time + 30;
    r.host = "station-1";
    r.batch = "B1";
    r.versionsBefore = {"KV3500.1.2.345"};
    r.versionsAfter = {"KV3500.1.3.345", "KV3500S.1.3.345"};
    r.steps = {{"firmware", true, {"Firmware Update Success."}, 1200},
               {"open/short", false, {"Open / Short Test Failed."}, 800}};
    r.openShort = {true, 12, 16, {"driver"}, {{0, 5}, {1, 5}}, {}, {5}};
    r.noise = {true, 2, 40, 1.5, 20.25, 78.25, 3.5, 9.25, 0.5};
    r.files = {"/r/TestFail/a.csv", "/r/TestFail/a.png"};
    std::ofstream(std::string(argv[1]) + "/seed0", std::ios::binary) << kv::results::recordLine(r);
    std::ofstream(std::string(argv[1]) + "/seed1", std::ios::binary)
        << R"({"time":"2026-12-01T10:00:00+0100","host":"st1","model":"KV3500",)"
           R"("versions_before":["KV3500.1.2.345"],"versions_after":["KV3500.1.3.345"],)"
           R"("steps":[{"step":"firmware","verdict":"pass","lines":["a\u00e9"]}],)"
           R"("result_file":"/r/x.csv","result":"pass"})"
        << "\n";
    return 0;
}
