// A station never waits on the store: what the store did not take stays in the journal
// and is stored later, each record once.
#include "results/journal_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "kvsim_process.h"
#include "production/record_keeping.h"
#include "station_records.h"

namespace kv::results {
namespace {

// Counts through the ResultStore interface, so it works for a wrapped store too. Comparing this
// number with the records kept is how the tests notice a record stored twice.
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
        // The bad line stands between two good ones to show that it is counted as skipped and does
        // not stop the reading.
        out << recordLine(kvtest::stationRecord(0, 0)) << "not a record\n"
            << recordLine(kvtest::stationRecord(0, 1));
    }
    // The same object serves all four calls. The second expects read to be 0 after the first left
    // it at 2, so syncJournal has to set the counts anew instead of adding to them.
    SyncCount count;
    // With false the reading goes on from where the last call stopped; with true, as at the end of
    // this test, it starts again from the beginning.
    ASSERT_TRUE(syncJournal(*store, journal, false, count, error)) << error;
    EXPECT_EQ(count.read, 2);
    EXPECT_EQ(count.added, 2);
    EXPECT_EQ(count.skipped, 1);
    const std::string next = recordLine(kvtest::stationRecord(0, 2));
    {
        std::ofstream out(journal, std::ios::app);
        // There is no line end yet, so this piece must be neither read nor passed over. If the
        // mark moved behind it, the rest of the line would later be read alone and the record
        // lost.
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
    // All three records are read again, but the store already has them, so none is added.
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
    // This one store object is used during the outage and after it. The later success shows that
    // it tries the location again and does not hold on to the first failure.
    auto store = openStore(location, error);
    const std::string folder = dir.file("station");
    for (int i = 0; i < 3; ++i) {
        const auto kept = production::keepRecord(folder, kvtest::stationRecord(4, i), store.get());
        EXPECT_TRUE(kept.journalError.empty()) << kept.journalError;
        EXPECT_FALSE(kept.storeError.empty());
    }
    // This removes a folder only when it is empty and throws otherwise, so the failed attempts
    // must have left nothing in it.
    std::filesystem::remove(location);
    const auto kept = production::keepRecord(folder, kvtest::stationRecord(4, 3), store.get());
    EXPECT_TRUE(kept.storeError.empty()) << kept.storeError;
    // Three records from the outage and the one just kept: a single successful call brought in all
    // four.
    EXPECT_EQ(storedCount(*store), 4u);
    // Other tests of this program remember their journals in the same list at the same time.
    const auto remembered = rememberedJournals();
    EXPECT_NE(std::find(remembered.begin(), remembered.end(), folder + "/results.jsonl"),
              remembered.end());
}

// A store that counts what it is handed, and can be away.
class CountingStore : public ResultStore {
  public:
    explicit CountingStore(std::unique_ptr<ResultStore> inner) : inner_(std::move(inner)) {}
    bool put(const std::vector<UnitRecord>& records, int& added, std::string& error) override {
        // Counted before the away check, so refused attempts are included.
        ++puts;
        if (away) {
            error = "the store is away";
            return false;
        }
        // Reached only while the store is there, so a record refused earlier and handed over again
        // later still counts once.
        for (const auto& r : records) ++handed[r.runId];
        return inner_->put(records, added, error);
    }
    bool rows(const Filter& filter, std::vector<UnitRow>& out, std::string& error) override {
        return inner_->rows(filter, out, error);
    }
    std::string name() const override { return inner_->name(); }

    bool away = false;
    int puts = 0;                       // transactions asked for
    std::map<std::string, int> handed;  // run id -> how often handed over while there

  private:
    std::unique_ptr<ResultStore> inner_;
};

TEST(JournalSync, EachUnitIsOneInsertAndWhatWasKeptGoesWithTheNext) {
    kvtest::TempDir dir;
    std::string error;
    CountingStore store(openStore(dir.file("r.sqlite"), error));
    const std::string folder = dir.file("station");
    std::vector<std::string> ids;
    // Each run id is noted in order, so that the test can later ask how often that very record was
    // handed over.
    const auto keep = [&](int i) {
        const UnitRecord r = kvtest::stationRecord(5, i);
        ids.push_back(r.runId);
        return production::keepRecord(folder, r, &store);
    };
    EXPECT_TRUE(keep(0).storeError.empty());
    EXPECT_EQ(store.puts, 1);
    store.away = true;
    for (int i = 1; i <= 2; ++i) {
        const auto kept = keep(i);
        EXPECT_TRUE(kept.journalError.empty()) << kept.journalError;
        EXPECT_EQ(kept.storeError, "the store is away");
    }
    EXPECT_EQ(store.puts, 3);
    store.away = false;
    // This call hands over units 1, 2 and 3 in one put, and the next hands over only unit 4. With
    // the three attempts so far that makes five.
    EXPECT_TRUE(keep(3).storeError.empty());
    EXPECT_TRUE(keep(4).storeError.empty());
    EXPECT_EQ(store.puts, 5) << "one transaction per unit, the kept ones with the next";
    ASSERT_EQ(ids.size(), 5u);
    for (const auto& id : ids) EXPECT_EQ(store.handed[id], 1) << id;
    // The loop above proves that each expected id came once; the size proves that no other id came
    // at all.
    EXPECT_EQ(store.handed.size(), 5u);
    EXPECT_EQ(storedCount(store), 5u);

    // Without the journal's copy the record is stored alone, once.
    std::filesystem::remove(folder + "/results.jsonl");
    // A folder in the journal's place cannot be opened for writing, not even by root, so
    // keepRecord has only the store left for this record.
    std::filesystem::create_directory(folder + "/results.jsonl");
    const auto kept = keep(5);
    EXPECT_FALSE(kept.journalError.empty());
    EXPECT_TRUE(kept.storeError.empty()) << kept.storeError;
    EXPECT_EQ(store.puts, 6);
    EXPECT_EQ(store.handed[ids.back()], 1);
    EXPECT_EQ(storedCount(store), 6u);
}

TEST(JournalSync, AMissingJournalIsNamed) {
    kvtest::TempDir dir;
    std::string error;
    auto store = openStore(dir.file("r.sqlite"), error);
    SyncCount count;
    // The call has to fail with the path in its message; a missing journal must not pass for an
    // empty one.
    EXPECT_FALSE(syncJournal(*store, dir.file("none.jsonl"), true, count, error));
    EXPECT_NE(error.find("none.jsonl"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv::results
