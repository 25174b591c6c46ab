// The embedded store: a SQLite file in write-ahead-log mode, created with its folder on
// first use, with the schema's version kept in it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "kvsim_process.h"
#include "results/store.h"
#include "station_records.h"

namespace kv::results {
namespace {

std::string scalar(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(SqliteStore, IsMadeOnFirstUseInWriteAheadLogModeWithItsSchemaVersion) {
    kvtest::TempDir dir;
    const std::string path = dir.file("new/folder/results.sqlite");
    std::string error;
    auto store = openStore(path, error);
    ASSERT_FALSE(std::filesystem::exists(path)) << "opening alone makes nothing";
    int added = 0;
    ASSERT_TRUE(store->put({kvtest::stationRecord(0, 0)}, added, error)) << error;
    EXPECT_EQ(scalar(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(path, "SELECT version FROM schema_version"), "1");
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM schema_version"), "1");
    EXPECT_EQ(scalar(path,
                     "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name "
                     "LIKE 'unit_records_%'"),
              "3");
}

TEST(SqliteStore, TheDefaultLivesInTheDataFolder) {
    EXPECT_EQ(defaultStoreLocation(),
              std::string(std::getenv("XDG_DATA_HOME")) + "/Korvanta Utility/results.sqlite");
}

TEST(SqliteStore, AStoreOfANewerProgramIsLeftAlone) {
    kvtest::TempDir dir;
    const std::string path = dir.file("results.sqlite");
    std::string error;
    int added = 0;
    ASSERT_TRUE(openStore(path, error)->put({kvtest::stationRecord(0, 0)}, added, error));
    exec(path, "UPDATE schema_version SET version = 7");
    auto store = openStore(path, error);
    EXPECT_FALSE(store->put({kvtest::stationRecord(0, 1)}, added, error));
    EXPECT_NE(error.find("newer than this program"), std::string::npos) << error;
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM unit_records"), "1");
}

TEST(SqliteStore, AFileThatIsNoDatabaseIsNamedInTheError) {
    kvtest::TempDir dir;
    const std::string path = dir.file("results.sqlite");
    std::ofstream(path) << "this is not a database, just text that is long enough to tell";
    std::string error;
    int added = 0;
    EXPECT_FALSE(openStore(path, error)->put({kvtest::stationRecord(0, 0)}, added, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace kv::results
