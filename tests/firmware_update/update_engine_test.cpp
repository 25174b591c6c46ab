// A firmware update from file to verification against the simulated controller: the round
// trip of the image, the texts of both forms, the paths through slaves, resets and waits.
#include "update_fixture.h"

namespace kvtest {
namespace {

using kv::firmware::OutputForm;
using kv::firmware::testing::combinedFile;
using kv::firmware::testing::programmingFile;

class Update : public UpdateFixture {};

TEST_F(Update, ProgrammingFileOverOutputReportsReachesTheNewVersion) {
    kvsim::Controller& c = addHid("");
    ASSERT_TRUE(connect());
    EXPECT_EQ(masterText(), "KV3500.1.2.345   Boot : 2.7 A");
    const auto spec = masterImage(5000);
    const std::string file = writeFile("fw.kvf", programmingFile(spec));

    ASSERT_EQ(update(file), 1);
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.7 A");
    EXPECT_EQ(device.versions.masterBoot, 0);
    // The flash holds the image, padded with 0xFF to whole blocks.
    const auto& flash = c.master().state<kvsim::BootLoader>().flash;
    ASSERT_GE(flash.size(), spec.data.size());
    EXPECT_TRUE(std::equal(spec.data.begin(), spec.data.end(), flash.begin()));

    // Blocks of 1024 bytes from the last (4) to the first, each in 16 reports of 64 bytes.
    std::vector<int> starts;
    for (const auto& d0 : commandsWith(0xD0)) starts.push_back(d0[1] | d0[2] << 8);
    EXPECT_EQ(starts, (std::vector<int>{4, 3, 2, 1, 0}));
    size_t reports = 0;
    for (const auto& s : sent())
        if (s.report) {
            ++reports;
            EXPECT_EQ(s.bytes.size(), 64u);
        }
    EXPECT_EQ(reports, 5u * 16u);
    EXPECT_TRUE(commandsWith(0xD8).empty());  // no new boot loader: no finishing command

    const auto texts = observer.texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], " Result :");
    EXPECT_EQ(texts[1], " Result : Find Boot Device. Please wait...");
    EXPECT_EQ(texts[2].rfind(" Result : Now Programing. Please Wait ", 0), 0u) << texts[2];
    EXPECT_EQ(texts.back().rfind(" Result : Programing finish. ", 0), 0u) << texts.back();
    EXPECT_EQ(observer.values(Event::Range), (std::vector<int>{4}));
    EXPECT_EQ(observer.values(Event::Position), (std::vector<int>{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(observer.values(Event::Busy), (std::vector<int>{1, 0}));
    EXPECT_EQ(observer.values(Event::Controls), (std::vector<int>{0, 1}));
    EXPECT_EQ(engine->state(), kv::firmware::kIdle);
}

TEST_F(Update, TheProgrammingTextsCarryTheTimeSinceTheStart) {
    addHid("");
    ASSERT_TRUE(connect());
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 1);
    std::vector<std::string> progress;
    for (const auto& e : observer.events)
        if (e.kind == Event::Status && e.status != StatusKind::Message) progress.push_back(e.text);
    // One tick per block, every 10 ms from the start: 10, 20 and 30 ms, written as
    // seconds "." three digits of milliseconds.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0], " Result : Now Programing. Please Wait 0.010(s)");
    EXPECT_EQ(progress[1], " Result : Now Programing. Please Wait 0.020(s)");
    EXPECT_EQ(progress[2], " Result : Now Programing. Please Wait 0.030(s)");
    EXPECT_EQ(observer.texts().back(), " Result : Programing finish. 0.030(s)");
}

TEST_F(Update, SerialControllerTakesFourByteDataCommandsWithoutAnswers) {
    kvsim::Controller& c = addSerial("");
    ASSERT_TRUE(connect());
    ASSERT_EQ(device.type, KV_DEVICE_SERIAL);
    const auto spec = masterImage(2048, 0, 2100);
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 1);
    EXPECT_EQ(masterText(), "KV2100A.D05.3.4.99   Boot : 2.7 A");
    const auto& flash = c.master().state<kvsim::BootLoader>().flash;
    EXPECT_TRUE(std::equal(spec.data.begin(), spec.data.end(), flash.begin()));

    // Between D0 and D1 of block 1: 256 data commands, indexes 0..127 twice, in order.
    const auto all = sent();
    size_t i = 0;
    while (i < all.size() && !(all[i].opcode() == 0xD0 && all[i].bytes[1] == 1)) ++i;
    ASSERT_LT(i, all.size());
    for (int k = 0; k < 256; ++k) {
        const auto& d = all.at(i + 1 + k);
        ASSERT_EQ(d.opcode(), k % 128) << k;
        EXPECT_TRUE(
            std::equal(d.bytes.begin() + 1, d.bytes.end(), spec.data.begin() + 1024 + 4 * k));
    }
    EXPECT_EQ(all.at(i + 257).opcode(), 0xD1);
}

TEST_F(Update, ProductionFormWritesTheProcessListTexts) {
    addHid("");
    ASSERT_TRUE(connect());
    ASSERT_EQ(
        update(writeFile("fw.kvf", programmingFile(masterImage(3000))), OutputForm::Production), 1);
    std::vector<std::pair<std::string, StatusKind>> lines;
    for (const auto& e : observer.events)
        if (e.kind == Event::Status) lines.push_back({e.text, e.status});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].first, "Find Boot Device. Please wait.");
    EXPECT_EQ(lines[1], std::make_pair(std::string("Programing. Please Wait 0.010(s)"),
                                       StatusKind::ProgressFirst));
    EXPECT_EQ(lines[2].second, StatusKind::ProgressUpdate);
    EXPECT_EQ(lines[3].second, StatusKind::ProgressUpdate);
    EXPECT_EQ(lines[4].first, "Programing finish.");
    EXPECT_EQ(lines[5].first, "Firmware Update Success.");
    // The process page keeps its buttons and its busy state; only the start is announced.
    EXPECT_TRUE(observer.values(Event::Controls).empty());
    EXPECT_EQ(observer.values(Event::Busy), (std::vector<int>{1}));
}

TEST_F(Update, CombinedFileProgramsBothSlavesThenTheMaster) {
    kvsim::Controller& c = addHid("slaves = 2\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(device.versions.slaveCount, 2);
    const auto master = masterImage(3000, 3);
    const auto slave = slaveImage(2000, 4);
    ASSERT_EQ(update(writeFile("fw.kvc", combinedFile(master, slave))), 1);

    // Slave 0, slave 1, then the master (routed back first), each from its last block:
    // the blocks started under each route.
    std::vector<std::string> runs;
    for (const auto& s : sent()) {
        if (s.report) continue;
        if (s.opcode() == 0xF4) {
            const bool master = s.bytes[4] == 0;
            const std::string name =
                master ? "master:" : "slave" + std::to_string(s.bytes[2]) + ":";
            if (runs.empty() || runs.back().rfind(name, 0) != 0 || runs.back().size() > name.size())
                runs.push_back(name);
        }
        if (s.opcode() == 0xD0 && !runs.empty()) runs.back() += std::to_string(s.bytes[1]);
    }
    std::erase_if(runs, [](const std::string& r) { return r.back() == ':'; });
    EXPECT_EQ(runs, (std::vector<std::string>{"slave0:10", "slave1:10", "master:210"}));
    EXPECT_EQ(observer.values(Event::Range), (std::vector<int>{1, 1, 2}));
    // The progress restarts at 0 for every run.
    EXPECT_EQ(observer.values(Event::Position), (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 1, 2}));

    for (int unit : {1, 2}) {
        const auto& flash = c.unit(unit).state<kvsim::BootLoader>().flash;
        EXPECT_TRUE(std::equal(slave.data.begin(), slave.data.end(), flash.begin())) << unit;
    }
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.7 A");
    EXPECT_EQ(std::string(device.versions.texts[1]), "KV3500AS.D05.3.4.99   Boot : 2.7 A");
    EXPECT_EQ(std::string(device.versions.texts[2]), "KV3500AS.D05.3.4.99   Boot : 2.7 A");
}

}  // namespace
}  // namespace kvtest
