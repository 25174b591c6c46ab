// The open/short result file of a known run, byte for byte against the file written out
// here from its format; the log header's two forms; never overwriting a result.
#include "diagnostics/open_short_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/batch_record.h"
#include "kvsim_process.h"

namespace kv::diag {
namespace {

// Binary mode keeps every "\r\n" as it stands on disk, which a byte comparison needs. A file that
// cannot be opened gives an empty string, so a later search in the text fails instead of throwing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The slave version is filled in even when slaves is false, so the header without slaves shows
// that the flag decides, not an empty text. batch2 stays empty, and its row must still appear,
// with nothing after the separator.
LogHeaderInfo header(bool slaves) {
    LogHeaderInfo h;
    h.logTime = "2026/12/25 09:01:02";
    h.function = "Open Short Test";
    h.firmwareVersion = "KV3500_V0304_05";
    h.hasSlaves = slaves;
    h.slaveVersion = "KV3500_V0304_06";
    h.panel = "15.6 inch";
    h.coverLens = "Glass 1.1";
    h.batch1 = "B42";
    return h;
}

// Rows of the header end in a bare "\n", while the sections that follow it in the result file end
// in "\r\n". Three tests compare against this text, so a change to the header format shows up in
// all of them.
constexpr const char* kHeaderNoSlaves =
    "\nWrite Log Time : 2026/12/25 09:01:02\n"
    "\nApplication Version : Korvanta QTXUtility 1.2.0\n"
    "\nFunction : Open Short Test\n"
    "\nFirmware Version : KV3500_V0304_05\n"
    "\nPanel Information : 15.6 inch\nCover Lens : Glass 1.1\n"
    "\nBatch1:, B42\n"
    "\nBatch2:, \n";

TEST(LogHeader, WithoutSlaves) {
    EXPECT_EQ(logHeader(header(false)), kHeaderNoSlaves);
}

TEST(LogHeader, WithSlavesNamesMasterAndFirstSlave) {
    // With slaves the single firmware row gives way to a master and a slave row in one block; the
    // rest matches the other form. The two spaces and the ":," in the slave row are part of the
    // expected bytes.
    EXPECT_EQ(logHeader(header(true)),
              "\nWrite Log Time : 2026/12/25 09:01:02\n"
              "\nApplication Version : Korvanta QTXUtility 1.2.0\n"
              "\nFunction : Open Short Test\n"
              "\nMaster Version : KV3500_V0304_05\nSlave  Version :, KV3500_V0304_06\n"
              "\nPanel Information : 15.6 inch\nCover Lens : Glass 1.1\n"
              "\nBatch1:, B42\n"
              "\nBatch2:, \n");
}

TEST(LogHeader, FromTheControllersRecords) {
    KVVersionRecordA v{};
    std::snprintf(v.texts[0], sizeof v.texts[0], "KV3500_V0304_05");
    KVFirmwareInfo info{};
    std::snprintf(info.panelText, sizeof info.panelText, "15.6 inch");
    std::snprintf(info.coverText, sizeof info.coverText, "Glass 1.1");
    BatchRecord b;
    b.batch1 = "B42";
    std::tm at{};
    // std::tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026.
    at.tm_year = 126;
    at.tm_mon = 11;
    at.tm_mday = 25;
    at.tm_hour = 9;
    at.tm_min = 1;
    at.tm_sec = 2;
    // headerInfo gets no time of its own, so the log time can reach the header only through the
    // stamped batch record. The same stamp gives the file time, two digits each for hour, minute
    // and second: 9, 1, 2 becomes 090102.
    stampBatchTimes(b, at);
    EXPECT_EQ(b.fileTime, "090102");
    EXPECT_EQ(logHeader(headerInfo("Open Short Test", v, info, b)), kHeaderNoSlaves);
}

// A 2 x 3 matrix with one sector column: node 4 jumps in frame 1 (debounce, both pairs),
// column 2 reads high in frame 7 (driver), node 0 is above the absolute limit in frame 5.
struct KnownRun {
    // The report keeps only pointers to these two members, so a KnownRun has to outlive the report
    // that refers to it.
    CaptureBuffers buffers;
    CheckResults results;
    KnownRun() {
        Geometry g{2, 3, 1, 2, 2};
        buffers.prepare(g);
        const uint16_t normal[6] = {3001, 3002, 3003, 3004, 3005, 3006};
        // prepare() must have sized the frames before this, as std::copy writes into existing
        // elements and does not grow a vector.
        for (int k : {0, 1, 2}) std::copy(normal, normal + 6, buffers.frames[size_t(k)].begin());
        // Nodes are numbered row * columns + column, so node 4 is row 1, column 1. It reads 3300
        // here and 3005 in the frames before and after, a jump of 295 in both directions.
        buffers.frames[1][4] = 3300;
        const uint16_t condition[6] = {1001, 1002, 1003, 1004, 1005, 1006};
        for (int k : {5, 6, 7})
            std::copy(condition, condition + 6, buffers.frames[size_t(k)].begin());
        buffers.frames[5][0] = 2100;
        // Nodes 2 and 5 are column 2 in rows 0 and 1. The whole column has to read high for the
        // line to be blamed and not a single node.
        buffers.frames[7][2] = 1400;
        buffers.frames[7][5] = 1400;
        buffers.sectorCopy = {2001, 2002};
        buffers.selfCopy = {1501, 1502};
        results = runChecks(buffers, {});
    }
};

TEST(OpenShortFile, KnownRunByteForByte) {
    KnownRun run;
    ASSERT_FALSE(run.results.pass);
    OpenShortReport r;
    r.header = header(false);
    r.hoppingMode = 2;
    // These values are only printed, in the order B, C, E, F. The checks already ran in KnownRun
    // with a default setup, so changing them here does not change the verdict.
    r.thresholds = {150, 100, 100, 100};
    r.buffers = &run.buffers;
    r.results = &run.results;
    const std::string expected =
        std::string(kHeaderNoSlaves) +
        "[Result]\r\nDiagnose:, Fail\r\n\r\n"
        "[Threshold]\r\nFH mode:, 2\r\n"
        "LevelB:,150,LevelC:,100,LevelE:,100,LevelF:,100\r\n\r\n"
        "[RawData]\r\n0,1,2,3,\r\n1,*3001,3002,3003,\r\n2,3004,*3005,3006,\r\n\r\n"
        "[RawData]\r\n0,1,2,3,\r\n1,*3001,3002,3003,\r\n2,3004,*3300,3006,\r\n\r\n"
        "[RawData]\r\n0,1,2,3,\r\n1,*3001,3002,3003,\r\n2,3004,*3005,3006,\r\n\r\n"
        "[PDData]\r\n0,1,2,3,\r\n1,*2100,1002,1003,\r\n2,1004,*1005,1006,\r\n\r\n"
        "[PDData]\r\n0,1,2,3,\r\n1,*1001,1002,1003,\r\n2,1004,*1005,1006,\r\n\r\n"
        "[PDData]\r\n0,1,2,3,\r\n1,*1001,1002,1400,\r\n2,1004,*1005,1400,\r\n\r\n"
        "[SectData]\r\n0,1,\r\n1,2001,\r\n2,2002,\r\n\r\n"
        "[SelfData]\r\n0,1,\r\n1501,1502,\r\n"
        "\r\n"
        "Debounce check fail.\r\n"
        "Absolute check fail.\r\n"
        "Driver check fail.\r\n2,\r\n";
    EXPECT_EQ(openShortText(r), expected);
}

TEST(OpenShortFile, EmptyDriverAndSensorListsGiveEmptyLines) {
    CaptureBuffers b;
    b.prepare(Geometry{1, 1, 0, 0, 1});
    CheckResults res;
    // Every check passes first, so that only the two switched off below add a line to the end of
    // the text.
    res.passed.fill(true);
    res.passed[size_t(Check::Driver)] = false;
    res.passed[size_t(Check::Sensor)] = false;
    OpenShortReport r;
    r.header = header(false);
    r.buffers = &b;
    r.results = &res;
    const std::string text = openShortText(r);
    const std::string tail = "Driver check fail.\r\n\r\nSensor check fail.\r\n\r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(OpenShortFile, ATakenNameGivesTheNextFreeNumber) {
    kvtest::TempDir dir;
    KnownRun run;
    OpenShortReport r;
    r.header = header(false);
    r.buffers = &run.buffers;
    r.results = &run.results;
    BatchRecord batch;
    batch.batch1 = "B42";
    batch.fileTime = "090102";
    const std::string stem = openShortStem(batch);
    EXPECT_EQ(stem, "_B42_090102");
    const WriteResult first = writeOpenShortFile(dir.path(), "KV-3500", stem, r);
    EXPECT_EQ(first.status, WriteResult::Written);
    EXPECT_EQ(first.path, dir.path() + "/KV-3500_B42_090102.csv");
    const std::string content = readAll(first.path);
    // A different mode makes the later files differ from the first, so an overwrite would show in
    // the comparison after the loop.
    r.hoppingMode = 7;
    // The same name taken (another station on the folder, or a save in the same second): the
    // new result gets the next free number, the first one stays as it was.
    for (int k = 1; k <= 2; ++k) {
        const WriteResult next = writeOpenShortFile(dir.path(), "KV-3500", stem, r);
        EXPECT_EQ(next.status, WriteResult::Written);
        EXPECT_EQ(next.path, dir.path() + "/KV-3500_B42_090102_" + std::to_string(k) + ".csv");
        // stemPath carries the number that was chosen but no extension.
        EXPECT_EQ(next.stemPath, dir.path() + "/KV-3500_B42_090102_" + std::to_string(k));
        EXPECT_NE(readAll(next.path).find("FH mode:, 7"), std::string::npos);
    }
    EXPECT_EQ(readAll(first.path), content);
    // Anything at a name, a planted link included, makes it taken.
    std::filesystem::create_symlink(dir.file("victim"), dir.file("KV-3500_B42_090102_3.csv"));
    const WriteResult past = writeOpenShortFile(dir.path(), "KV-3500", stem, r);
    EXPECT_EQ(past.path, dir.path() + "/KV-3500_B42_090102_4.csv");
    // The link's target does not exist, so writing through the link would have created it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("victim")));
}

TEST(OpenShortFile, UnwritableFolderIsReported) {
    KnownRun run;
    OpenShortReport r;
    r.buffers = &run.buffers;
    r.results = &run.results;
    // Folders cannot be created under /proc, whatever rights the test runs with.
    const WriteResult w = writeOpenShortFile("/proc/no-such-folder", "KV", "_1_000000", r);
    EXPECT_EQ(w.status, WriteResult::Failed);
    EXPECT_NE(w.error.find("/proc/no-such-folder"), std::string::npos);
    std::string error;
    EXPECT_FALSE(ensureFolder("/proc/no-such-folder/TestPass", error));
    EXPECT_FALSE(error.empty());
}

TEST(OpenShortFile, BatchTextCannotLeaveTheFolder) {
    BatchRecord batch;
    batch.batch1 = "../../etc/x";
    batch.fileTime = "000000";
    // Slashes become underscores while dots stay, so the batch text remains one path component and
    // cannot climb out of the folder.
    EXPECT_EQ(openShortStem(batch), "_.._.._etc_x_000000");
}

}  // namespace
}  // namespace kv::diag
