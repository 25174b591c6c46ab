// The store each test binary runs the store tests on: a fresh SQLite file, or a fresh
// database on the test's own PostgreSQL server.
#pragma once

#include <string>

namespace kvtest {

// A store location nobody used yet; empty (after a test failure) when none can be made.
std::string freshStoreLocation();

// The results_station program.
inline std::string stationProgram() {
    return RESULTS_STATION;
}

}  // namespace kvtest
