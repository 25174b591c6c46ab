// results_station STORE FOLDER STATION COUNT [PAUSE_MS]: a production station writing COUNT
// unit records, each to the folder's journal and then to the store, as the sequence keeps
// them, with a pause between units (a real station takes half a minute for one).
// Prints how many the store did not take at once and the longest a record held the station.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "production/record_keeping.h"
#include "station_records.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: results_station STORE FOLDER STATION COUNT [PAUSE_MS]\n");
        return 2;
    }
    std::string error;
    auto store = kv::results::openStore(argv[1], error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int station = std::atoi(argv[3]), count = std::atoi(argv[4]);
    const int pauseMs = argc == 6 ? std::atoi(argv[5]) : 0;
    long long longestMs = 0;
    int notStored = 0, notJournaled = 0;
    for (int i = 0; i < count; ++i) {
        const auto record = kvtest::stationRecord(station, i);
        const auto began = std::chrono::steady_clock::now();
        const auto kept = kv::production::keepRecord(argv[2], record, store.get());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - began)
                            .count();
        longestMs = std::max<long long>(longestMs, ms);
        if (!kept.storeError.empty() && notStored++ == 0)
            std::fprintf(stderr, "station %d, unit %d: %s\n", station, i, kept.storeError.c_str());
        notJournaled += !kept.journalError.empty();
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    std::printf("notStored %d notJournaled %d longestMs %lld\n", notStored, notJournaled,
                longestMs);
    return notJournaled ? 1 : 0;
}
