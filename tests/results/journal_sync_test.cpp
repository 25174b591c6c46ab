// A station never waits on the store: what the store did not take stays in the journal
// and is stored later, each record once.
#include "results/journal_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kvsim_process.h"
#include "production/record_keeping.h"
#include "station_records.h"

namespace kv::results {
namespace {

size_t storedCount(ResultStore& store) {
    std::vector<UnitRow> rows;
    std::string error;
    EXPECT_TRUE(store.rows({}, rows, error)) << error;
    return rows.size();
}

TEST(JournalSync, ReadsOnlyWhatCameAfterTheMarkAndNotAHalfWrittenLine) {
    kvtest::TempDir dir;
    const std::string journal = dir.file("results.jsonl");
    std::string error;
    auto store = openStore(dir.file("r.sqlite"), error);
    {
        std::ofstream out(journal);
        out << recordLine(kvtest::stationRecord(0, 0)) << "not a record\n"
            << recordLine(kvtest::stationRecord(0, 1));
    }
    SyncCount count;
    ASSERT_TRUE(syncJournal(*store, journal, false, count, error)) << error;
    EXPECT_EQ(count.read, 2);
    EXPECT_EQ(count.added, 2);
    EXPECT_EQ(count.skipped, 1);
    const std::string next = recordLine(kvtest::stationRecord(0, 2));
    {
        std::ofstream out(journal, std::ios::app);
        out << next.substr(0, 50);  // a station is writing this line right now
    }
    ASSERT_TRUE(syncJournal(*store, journal, false, count, error)) << error;
    EXPECT_EQ(count.read, 0);
    {
        std::ofstream out(journal, std::ios::app);
        out << next.substr(50);
    }
    ASSERT_TRUE(syncJournal(*store, journal, false, count, error)) << error;
    EXPECT_EQ(count.read, 1);
    EXPECT_EQ(count.added, 1);
    ASSERT_TRUE(syncJournal(*store, journal, true, count, error)) << error;
    EXPECT_EQ(count.read, 3);
    EXPECT_EQ(count.added, 0);
    EXPECT_EQ(storedCount(*store), 3u);
}

TEST(JournalSync, RecordsKeptWhileTheStoreWasAwayAreStoredWithTheNext) {
    kvtest::TempDir dir;
    const std::string location = dir.file("store/results.sqlite");
    std::filesystem::create_directories(location);  // a folder where the file belongs: no store
    std::string error;
    auto store = openStore(location, error);
    const std::string folder = dir.file("station");
    for (int i = 0; i < 3; ++i) {
        const auto kept = production::keepRecord(folder, kvtest::stationRecord(4, i), store.get());
        EXPECT_TRUE(kept.journalError.empty()) << kept.journalError;
        EXPECT_FALSE(kept.storeError.empty());
    }
    std::filesystem::remove(location);
    const auto kept = production::keepRecord(folder, kvtest::stationRecord(4, 3), store.get());
    EXPECT_TRUE(kept.storeError.empty()) << kept.storeError;
    EXPECT_EQ(storedCount(*store), 4u);
    EXPECT_EQ(rememberedJournals().back(), folder + "/results.jsonl");
}

TEST(JournalSync, AMissingJournalIsNamed) {
    kvtest::TempDir dir;
    std::string error;
    auto store = openStore(dir.file("r.sqlite"), error);
    SyncCount count;
    EXPECT_FALSE(syncJournal(*store, dir.file("none.jsonl"), true, count, error));
    EXPECT_NE(error.find("none.jsonl"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv::results
