// Diagnostic frames against the simulated sensor matrix: geometry, bulk and cell reads,
// the split into mutual, sector and self arrays, and the frame modes.
#include <gtest/gtest.h>

#include <vector>

#include "forwarding_backend.h"
#include "kvplatform/driver_codes.h"
#include "kvsim/states.h"
#include "sim_fixture.h"

using namespace kvtest;
using kvsim::FrameKind;
using kvsim::Op;

namespace {

// Builds a record for a simulated controller, reads frames into it and compares them word for word
// with what the simulator's matrix computes for the same kind, hopping and frame number. Frame
// numbers start at 0 for a new controller and go up by one with each frame read, so the order of
// reads in a test matters. Tests that loop over back ends install a fresh one each round and free
// the record before the next. The simulator's call log, cleared just before the step under test,
// shows which transfers were made. The record holds signed words, hence the cast to unsigned here.
std::vector<uint16_t> frameOf(const KVRawArray& r) {
    std::vector<uint16_t> out;
    for (int i = 0; i < r.frameCount; ++i) out.push_back(static_cast<uint16_t>(r.frame[i]));
    return out;
}

class Frames : public SimFixture {
  protected:
    // Value-initialised, so its pointers are null until a build succeeds; TearDown relies on that.
    KVRawArray rec{};

    void SetUp() override {
        SimFixture::SetUp();
        // The library checks this size before it touches the record, so it must be set ahead of
        // any build.
        rec.size = sizeof rec;
    }
    void TearDown() override {
        // A non-null frame means a build has not been undone yet. It is freed before the base
        // class tears down, while the library is still set up; tests that freed it themselves have
        // a null pointer here and are passed over.
        if (rec.frame) FreeRawArray(h, &rec);
        SimFixture::TearDown();
    }
    // The frame number is given by the caller and not taken from the matrix, so the expected words
    // can be worked out after the read that used them.
    std::vector<uint16_t> expected(FrameKind kind, uint64_t frame, int hopping = 0) {
        return kvsim::frameWords(matrix(), kind, hopping, frame);
    }
    // Counts since the last clearLog, so a test clears the log first to leave out the traffic of
    // finding and building.
    int count(Op op) { return static_cast<int>(sim->log(op).size()); }

    KVHandle h = KV_NO_DEVICE;
};

TEST_F(Frames, RawArrayRecordHasTheNativeLayout) {
    // The record carries its size across the library's boundary, so adding a field changes which
    // callers are accepted.
    EXPECT_EQ(sizeof(KVRawArray), 64u);
    h = findHid("");
    KVRawArray wrong{};
    // A record stating another size is refused by the build and by the free alike, and its
    // pointers are not followed.
    wrong.size = 44;
    EXPECT_EQ(BuildRawArray(h, &wrong), 0);
    EXPECT_EQ(FreeRawArray(h, &wrong), 0);
    EXPECT_EQ(BuildRawArray(h, nullptr), 0);
}

// E = 2, G = 3, F = 1: a row is 3 mutual, 1 sector and 1 self word.
TEST_F(Frames, GeometryExampleSplit) {
    h = findHid("matrix.rows = 2\nmatrix.columns = 3\nmatrix.sectors = 1\n");
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    EXPECT_EQ(rec.rows, 2);
    EXPECT_EQ(rec.mutualColumns, 3);
    EXPECT_EQ(rec.sectorColumns, 1);
    // 2 rows of 3 + 1 + 1 words make 10.
    EXPECT_EQ(rec.frameCount, 10);
    EXPECT_EQ(rec.mutualCount, 6);
    EXPECT_EQ(rec.sectorCount, 2);
    EXPECT_EQ(rec.selfCount, 2);
    ASSERT_EQ(GetRawCount(h, &rec), 1);
    const auto f = frameOf(rec);
    EXPECT_EQ(f, expected(FrameKind::Raw, 0));
    // Row r starts at word 5r, with its sector word at 5r + 3 and its self word at 5r + 4. Row 1
    // therefore has mutual words 5 to 7, sector word 8 and self word 9, while each separate array
    // is packed without gaps.
    EXPECT_EQ(uint16_t(rec.self[0]), f[4]);
    EXPECT_EQ(uint16_t(rec.self[1]), f[9]);
    EXPECT_EQ(uint16_t(rec.sector[0]), f[3]);
    EXPECT_EQ(uint16_t(rec.sector[1]), f[8]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(uint16_t(rec.mutual[c]), f[c]);
        EXPECT_EQ(uint16_t(rec.mutual[3 + c]), f[5 + c]);
    }
}

// Both geometry sources: panel pages (parameter version 1.00 and earlier), where page 1
// bit 0 of r4 names the columns first, and the panel items, whose order follows feature
// byte 2 bit 4.
TEST_F(Frames, GeometryByParameterVersion) {
    struct Case {
        int parameterVersion;
        // The last case sets bit 4 of byte 2, which turns the order of the panel items round; the
        // geometry must come out the same.
        const char* features;
        // Empty leaves the pages to the simulator. In the second case page 1 answers 9 5 with bit
        // 0 of its last byte set, so 9 is the columns and 5 the rows; page 2 gives the 3 sectors.
        const char* pages;
    } cases[] = {{0, "0x82 0 0 0 0 0 0 0", ""},
                 {100, "0x82 0 0 0 0 0 0 0", "panel_page.1 = 9 5 0 0x01\npanel_page.2 = 3 0 0 0\n"},
                 {101, "0x82 0 0 0 0 0 0 0", ""},
                 {120, "0x82 0 0x10 0 0 0 0 0", ""}};
    for (const auto& c : cases) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        h = findHid(std::string("matrix.rows = 5\nmatrix.columns = 9\nmatrix.sectors = 3\n") +
                    "features = " + c.features + "\n" + c.pages);
        // Written straight into the library's slot after the find, so the build chooses its
        // geometry source by this version whatever the find had stored.
        kv::state().slotOf(h)->parameterVersion = c.parameterVersion;
        sim->clearLog();
        ASSERT_EQ(BuildRawArray(h, &rec), 1) << c.parameterVersion;
        EXPECT_EQ(rec.rows, 5);
        EXPECT_EQ(rec.mutualColumns, 9);
        EXPECT_EQ(rec.sectorColumns, 3);
        // Each row has 9 mutual, 3 sector and 1 self word, 13 in all.
        EXPECT_EQ(rec.frameCount, 5 * 13);
        bool sawPages = false;
        // A feature report has one byte ahead of the five command bytes, so a command is 6 bytes
        // long with its opcode at index 1. E5 is the page request, expected for versions 0 and 100
        // and not for 101 and 120.
        for (const auto& call : sim->log(Op::SetFeature))
            sawPages |= call.bytes.size() == 6 && call.bytes[1] == 0xE5;
        EXPECT_EQ(sawPages, c.parameterVersion <= 100);
        FreeRawArray(h, &rec);
    }
}

// Odd report lengths split words across reports; every length gives the frame the cells give.
TEST_F(Frames, BulkAndCellReadsGiveTheSameFrames) {
    // The frame is 4 rows of 5 + 2 + 1 words, 64 bytes. Length 64 takes it in one report, 130 is
    // longer than the whole frame, and 1 splits every word over two reports.
    for (int length : {64, 7, 1, 2, 3, 130, 0}) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        h = findHid(
            "matrix.rows = 4\nmatrix.columns = 5\nmatrix.sectors = 2\nmatrix.seed = 9\n"
            "matrix.bulk_length = " +
            std::to_string(length) + "\ntouch.finger = 1000 2000\n");
        ASSERT_EQ(BuildRawArray(h, &rec), 1);
        const int reportLength = length ? length : 8;  // a controller answering 0 means 8
        EXPECT_EQ(rec.bulkLength, reportLength);
        for (uint64_t frame = 0; frame < 3; ++frame) {
            sim->clearLog();
            ASSERT_EQ(GetDiffMutu(h, &rec), 1);
            EXPECT_EQ(frameOf(rec), expected(FrameKind::Difference, frame)) << length;
            // As few report transfers as the length allows.
            const int words = rec.frameCount;
            // One feature read is not frame data, hence the minus one. The division rounds up: 64
            // bytes in reports of 7 need (64 + 6) / 7 = 10, in reports of 130 just 1.
            EXPECT_EQ(count(Op::GetFeature) - 1, (2 * words + reportLength - 1) / reportLength);
        }
        // Zero switches the following reads to single cells. Frame numbers carry on at 3, because
        // the controller counts frames whichever way they are read.
        rec.bulkLength = 0;
        for (uint64_t frame = 3; frame < 5; ++frame) {
            ASSERT_EQ(GetDiffMutu(h, &rec), 1);
            EXPECT_EQ(frameOf(rec), expected(FrameKind::Difference, frame));
        }
        FreeRawArray(h, &rec);
    }
}

TEST_F(Frames, SerialControllersReadCellByCellWithTheSameFrames) {
    const std::string config =
        "matrix.rows = 3\nmatrix.columns = 4\nmatrix.sectors = 0\nmatrix.seed = 4\n";
    h = findSerial(config);
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    EXPECT_EQ(rec.bulkLength, 0);
    EXPECT_EQ(rec.sectorCount, 0);
    // No sectors means a null pointer as well as a zero count, so code using the array has to look
    // at the count first.
    EXPECT_EQ(rec.sector, nullptr);
    // Five words per row: two cells per exchange, the odd last one alone.
    sim->clearLog();
    ASSERT_EQ(GetDiffMutu(h, &rec), 1);
    std::vector<std::vector<uint8_t>> cells;
    // A serial command is its five bytes and one more behind them; the last is cut off before
    // comparing.
    for (const auto& call : sim->log(Op::SerialWrite))
        if (call.bytes.size() == 6 && call.bytes[0] == 0xE8)
            cells.emplace_back(call.bytes.begin(), call.bytes.begin() + 5);
    // 3 rows of 3 exchanges each: columns 0 and 1, 2 and 3, then 4.
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells[0], (std::vector<uint8_t>{0xE8, 0, 0, 0, 1}));
    // A request names two cells as row, column, row, column. The lone last cell of a row is named
    // twice instead of being paired with the next row.
    EXPECT_EQ(cells[2], (std::vector<uint8_t>{0xE8, 0, 4, 0, 4}));
    EXPECT_EQ(cells[8], (std::vector<uint8_t>{0xE8, 2, 4, 2, 4}));
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Difference, 0));
    ASSERT_EQ(GetDiffMutu(h, &rec), 1);
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Difference, 1));
}

// Bulk reads lose what cells do not: the same seed gives the same matrices over both.
TEST_F(Frames, HidBulkAndSerialCellsAgree) {
    const std::string config =
        "matrix.rows = 3\nmatrix.columns = 6\nmatrix.sectors = 1\n"
        "matrix.seed = 77\nmatrix.bulk_length = 5\n";
    std::vector<std::vector<uint16_t>> viaHid, viaSerial;
    for (bool serial : {false, true}) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        h = serial ? findSerial(config) : findHid(config);
        ASSERT_EQ(BuildRawArray(h, &rec), 1);
        // Both controllers are configured with a bulk length of 5, but over serial the record
        // still says 0 and reads go cell by cell. The odd length makes the HID side join words
        // across reports.
        EXPECT_EQ(rec.bulkLength, serial ? 0 : 5);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(GetRawCount(h, &rec), 1);
            (serial ? viaSerial : viaHid).push_back(frameOf(rec));
        }
        // The next round installs another back end, so the arrays are freed while this handle
        // still belongs to the current one.
        FreeRawArray(h, &rec);
    }
    EXPECT_EQ(viaHid, viaSerial);
    EXPECT_NE(viaHid[0], viaHid[1]);  // the noise changes from frame to frame
}

// 254 mutual + 15 sector + 1 self values per row: more than a cell read's column byte holds.
const char* kWideMatrix =
    "matrix.rows = 255\nmatrix.columns = 254\nmatrix.sectors = 15\nmatrix.seed = 3\n"
    "matrix.bulk_length = 64\n";

TEST_F(Frames, ARowWiderThanCellsAddressIsReadWholeInBulkAndRefusedByCells) {
    h = findHid(kWideMatrix);
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    // 68850 words, more than 16 bits can count, so counts and offsets into the frame need a wider
    // type.
    ASSERT_EQ(rec.frameCount, 255 * 270);
    ASSERT_EQ(GetDiffMutu(h, &rec), 1);
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Difference, 0));

    rec.bulkLength = 0;  // as a controller without bulk reads
    sim->clearLog();
    // Copied before the refused read, to show that a refusal leaves the last good frame in place.
    const auto before = frameOf(rec);
    EXPECT_EQ(GetDiffMutu(h, &rec), 0);
    char reason[256] = {};
    EXPECT_EQ(GetDeviceError(h, reason, sizeof reason), 1);
    // A column byte reaches 0 to 255, so 256 values is the widest row; 270 is refused. The check
    // has to come before the first cell, or the frame would be partly overwritten.
    EXPECT_STREQ(reason, "a frame row of 270 values cannot be read cell by cell (at most 256)");
    EXPECT_EQ(frameOf(rec), before);
    for (const auto& call : sim->log(Op::SetFeature))
        EXPECT_NE(call.bytes.size() > 1 ? call.bytes[1] : 0, 0xE8) << "a cell was read";
}

TEST_F(Frames, SkipBitsLeaveArraysUntouched) {
    h = findHid("matrix.rows = 2\nmatrix.columns = 3\nmatrix.sectors = 1\n");
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    // The skip bits are taken from the record at each read, so changing them needs no new build.
    for (uint8_t skip : {KV_SCAN_SKIP_SELF, KV_SCAN_SKIP_MUTUAL, KV_SCAN_SKIP_SECTOR}) {
        rec.scanConfig = skip;
        // -7 marks a value the read did not write; as an unsigned word it would be 65529.
        for (int i = 0; i < rec.mutualCount; ++i) rec.mutual[i] = -7;
        for (int i = 0; i < rec.sectorCount; ++i) rec.sector[i] = -7;
        for (int i = 0; i < rec.selfCount; ++i) rec.self[i] = -7;
        ASSERT_EQ(GetRawCount(h, &rec), 1);
        const auto f = frameOf(rec);
        // The indices looked at all belong to row 1, so a split that stopped after the first row
        // would show up too.
        EXPECT_EQ(rec.mutual[4] == -7, skip == KV_SCAN_SKIP_MUTUAL);
        EXPECT_EQ(rec.sector[1] == -7, skip == KV_SCAN_SKIP_SECTOR);
        EXPECT_EQ(rec.self[1] == -7, skip == KV_SCAN_SKIP_SELF);
        if (skip != KV_SCAN_SKIP_MUTUAL) {
            // Mutual 4 is row 1, column 1: in the frame that is the 5 words of row 0 plus 1, word
            // 6.
            EXPECT_EQ(uint16_t(rec.mutual[4]), f[6]);
        }
    }
}

TEST_F(Frames, CapabilitiesDecideWhichArraysExist) {
    h = findHid(
        "matrix.rows = 2\nmatrix.columns = 3\nmatrix.sectors = 1\n"
        "matrix.capabilities = 0x0C\n");
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    EXPECT_EQ(rec.capabilities, 0x0C);
    EXPECT_EQ(rec.sectorCount, 0);
    EXPECT_EQ(rec.sector, nullptr);
    EXPECT_EQ(rec.selfCount, 0);
    EXPECT_EQ(rec.self, nullptr);
    EXPECT_EQ(rec.frameCount, 10);  // the frame still carries the sector and self words
    // The split has to step over the sector and self words without writing them, as both pointers
    // are null.
    ASSERT_EQ(GetDiffMutu(h, &rec), 1);
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Difference, 0));
}

TEST_F(Frames, ModeDiffNeedsBothCapabilityBits) {
    // 0x02 and 0x10 are each tried alone, and 0x0D has neither of them, so one bit is not enough
    // and other bits do not stand in.
    for (int caps : {0x00, 0x02, 0x10, 0x0D}) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        h = findHid("matrix.capabilities = " + std::to_string(caps) + "\n");
        ASSERT_EQ(BuildRawArray(h, &rec), 1);
        sim->clearLog();
        EXPECT_EQ(GetModeDiff(h, &rec, 0x81), 0);
        // The refusal comes from the capabilities stored at the build; nothing is sent to the
        // controller.
        EXPECT_TRUE(sim->log().empty()) << caps;
        FreeRawArray(h, &rec);
    }
}

TEST_F(Frames, ModesSelectWhatAFrameHolds) {
    h = findHid(
        "matrix.rows = 6\nmatrix.columns = 8\nmatrix.sectors = 1\n"
        "touch.finger = 2048 2048\n");
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    ASSERT_EQ(GetModeDiff(h, &rec, 0x82), 1);
    // With 0x80 set, the low digit 2 gives a baseline at hopping 2; the plain 2 below gives a raw
    // frame at hopping 0.
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Baseline, 0, 2));
    ASSERT_EQ(GetModeDiff(h, &rec, 2), 1);
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Raw, 1));
    EXPECT_EQ(GetModeDiff(h, &rec, 0x40), 0);  // the controller rejects an unknown mode
    ASSERT_EQ(EnterDiagnosticMode(h, 0), 1);
    ASSERT_EQ(GetDiffMutu(h, &rec), 1);
    const auto diff = frameOf(rec);
    // Frame 2, not 3: the rejected mode 0x40 used up no frame number.
    EXPECT_EQ(diff, expected(FrameKind::Difference, 2));
    // The finger in the middle raises the differences there far above the corners.
    EXPECT_GT(rec.mutual[2 * 8 + 3], 300);
    // The mutual array leaves out sector and self words, so its rows are 8 wide: index 2 * 8 + 3 =
    // 19 is row 2, column 3, next to the finger, and index 0 is a corner.
    EXPECT_LT(rec.mutual[0], 60);
}

TEST_F(Frames, RawCountWaitsForAFinishedScan) {
    // With capability bit 0 set the library polls every 50 ms: 3 polls make 150 ms, and a scan
    // that does not finish is given up after 21 polls, 1050 ms, with the frame read all the same.
    // With 0x12 the bit is clear, so there is no polling but one fixed wait of 500 ms.
    struct Case {
        const char* config;
        int polls;
        uint64_t sleptMs;
    } cases[] = {
        {"matrix.capabilities = 0x13\nmatrix.scan_polls = 3\n", 3, 150},
        {"matrix.capabilities = 0x13\nmatrix.scan_polls = 200\n", 21, 21 * 50},
        {"matrix.capabilities = 0x12\n", 0, 500},
    };
    for (const auto& c : cases) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        h = findHid(c.config);
        ASSERT_EQ(BuildRawArray(h, &rec), 1);
        sim->clearLog();
        // The clock is shared by all rounds and the build may have slept as well, so the time is
        // taken as a difference.
        const uint64_t before = clock.sleptMs();
        ASSERT_EQ(GetRawCount(h, &rec), 1);
        int polls = 0, enters = 0;
        for (const auto& call : sim->log(Op::SetFeature)) {
            // Drops the leading report byte. The poll and the enter command then differ in their
            // fourth byte alone, 0x80 against 0xC0.
            const std::vector<uint8_t> cmd(call.bytes.begin() + 1, call.bytes.end());
            polls += cmd == std::vector<uint8_t>{0xF9, 0, 0, 0x80, 0x01};
            enters += cmd == std::vector<uint8_t>{0xF9, 0, 0, 0xC0, 0x01};
        }
        EXPECT_EQ(enters, 1);
        EXPECT_EQ(polls, c.polls) << c.config;
        // The exchanges add a little settling of their own; the waits are the bulk of it.
        EXPECT_GE(clock.sleptMs() - before, c.sleptMs);
        // The margin is less than one poll interval, so a single poll too many would fail here.
        EXPECT_LT(clock.sleptMs() - before, c.sleptMs + 50);
        EXPECT_EQ(frameOf(rec), expected(FrameKind::Raw, 0));
        FreeRawArray(h, &rec);
    }
}

TEST_F(Frames, BaseLinePausesScanningAndResumesIt) {
    h = findHid("matrix.rows = 2\nmatrix.columns = 2\nmatrix.sectors = 0\n");
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    sim->clearLog();
    ASSERT_EQ(GetBaseLine(h, &rec), 1);
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Baseline, 0));
    std::vector<uint8_t> opcodes;
    for (const auto& call : sim->log(Op::SetFeature)) opcodes.push_back(call.bytes[1]);
    // The order is the point: F0 and F1 enclose the mode command F9 and the bulk request FA, so
    // scanning stands still while the frame is read and resumes last.
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{0xE0, 0xF0, 0xF9, 0xFA, 0xF1}));
    EXPECT_TRUE(device().master().state<kvsim::ScanState>().scanning);

    // A frame that cannot be read still leaves scanning on.
    sim->failNext("/dev/hidraw0", Op::GetFeature, -1);
    // The failure is set for feature reads alone. Commands go out as feature writes, so the resume
    // still reaches the controller although the frame is lost.
    EXPECT_EQ(GetBaseLine(h, &rec), 0);
    sim->failNext("/dev/hidraw0", Op::GetFeature, 0);
    EXPECT_TRUE(device().master().state<kvsim::ScanState>().scanning);
}

// A driver whose reads come back shorter than the controller's report length.
class ShortDriverReads : public ForwardingBackend {
  public:
    using ForwardingBackend::ForwardingBackend;
    bool driverRequest(Handle h, uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength, size_t* returned) override {
        // Both read codes are covered, so the shortening works whichever one the library picks.
        const bool read = code == kv::ioctl::kReadReplyOld || code == kv::ioctl::kReadReply;
        // Replies of up to 5 bytes stay whole, or ordinary commands would fail as well. A bulk
        // read of 9 bytes gets 8.
        const size_t length = read && outLength > 5 ? outLength - 1 : outLength;
        return inner_.driverRequest(h, code, in, inLength, out, length, returned);
    }
};

TEST_F(Frames, DriverDevicesProbeTheBulkLength) {
    for (bool shortReads : {false, true}) {
        auto inner = std::make_unique<kvsim::InProcessBackend>(&clock);
        // Taken before the pointer is moved away. Moving the owner does not move the object, so
        // the wrapper may refer to it afterwards.
        auto& ref = *inner;
        if (shortReads)
            install(std::move(inner), std::make_unique<ShortDriverReads>(ref));
        else
            install(std::move(inner));
        h = findDriver("matrix.rows = 3\nmatrix.columns = 3\nmatrix.bulk_length = 9\n");
        ASSERT_EQ(BuildRawArray(h, &rec), 1);
        // If the probe gets fewer bytes than the controller's 9, the record says 0 and frames are
        // read cell by cell.
        EXPECT_EQ(rec.bulkLength, shortReads ? 0 : 9);
        ASSERT_EQ(GetRawCount(h, &rec), 1);
        // Still frame 0, so probing during the build must not use up a frame.
        EXPECT_EQ(frameOf(rec), expected(FrameKind::Raw, 0));
        FreeRawArray(h, &rec);
    }
}

TEST_F(Frames, LyraAndVegaControllersAreRefused) {
    h = findHid("series = lyra\nproduct = 6000\n", {.path = "/dev/hidraw0", .productId = 0x6000});
    sim->clearLog();
    EXPECT_EQ(BuildRawArray(h, &rec), 0);
    EXPECT_EQ(EnterDiagnosticMode(h, 1), 0);
    EXPECT_EQ(GetDiffMutu(h, &rec), 0);
    // The series is checked before any command is sent, so a refused controller sees no traffic.
    EXPECT_TRUE(sim->log().empty());
    EXPECT_EQ(BuildRawArray(KV_NO_DEVICE, &rec), 0);
}

TEST_F(Frames, FreeReleasesTheArraysAndLeavesDiagnosticMode) {
    h = findHid("");
    // Whatever the record held before is not the library's: it is left alone.
    int16_t mine[4] = {1, 2, 3, 4};
    rec.frame = mine;
    // An address that cannot be written or freed: a build that touched the old pointer would
    // crash.
    rec.mutual = reinterpret_cast<int16_t*>(0x10);
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    EXPECT_NE(rec.frame, mine);
    EXPECT_EQ(mine[0], 1);
    ASSERT_EQ(GetRawCount(h, &rec), 1);
    // The controller stays in raw mode after the read; the free below is what puts it back to
    // differences.
    EXPECT_EQ(matrix().kind, FrameKind::Raw);
    sim->clearLog();
    EXPECT_EQ(FreeRawArray(h, &rec), 1);
    EXPECT_EQ(rec.frame, nullptr);
    EXPECT_EQ(rec.mutual, nullptr);
    EXPECT_EQ(rec.sector, nullptr);
    EXPECT_EQ(rec.self, nullptr);
    EXPECT_EQ(matrix().kind, FrameKind::Difference);
    // Reads need arrays: without them nothing is sent.
    sim->clearLog();
    EXPECT_EQ(GetRawCount(h, &rec), 0);
    EXPECT_TRUE(sim->log().empty());
    // A controller that went away still gets its arrays freed.
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    CloseDevice(h);
    // The 0 comes from the closed handle. The memory is released regardless, and the null pointer
    // prevents a second free.
    EXPECT_EQ(FreeRawArray(h, &rec), 0);
    EXPECT_EQ(rec.frame, nullptr);
}

// A caller that rewrites the geometry of a built record must not make the split write past
// the arrays: every row writes F sector values and one self value, whatever the counts say.
TEST_F(Frames, ReadsRefuseAGeometryTheArraysCannotHold) {
    // The built arrays hold 10 frame words, 6 mutual, 2 sector and 2 self values. The first case
    // needs 5 self values for its 5 rows, the second 2 * 2 = 4 sector values, the third 4 self
    // values, each with room for 2.
    struct Case {
        const char* what;
        int rows, mutual, sectors, mutualCount, sectorCount, selfCount;
    } cases[] = {
        {"more rows, same frame size", 5, 0, 0, 0, 0, 2},
        {"sector columns for mutual ones", 2, 2, 2, 4, 2, 2},
        {"more rows than self values", 4, 1, 0, 4, 0, 2},
    };
    h = findHid("matrix.rows = 2\nmatrix.columns = 3\nmatrix.sectors = 1\n");
    for (const auto& c : cases) {
        ASSERT_EQ(BuildRawArray(h, &rec), 1);
        ASSERT_EQ(rec.frameCount, 10);
        rec.rows = uint8_t(c.rows);
        rec.mutualColumns = uint8_t(c.mutual);
        rec.sectorColumns = uint8_t(c.sectors);
        // Kept in step with the rewritten geometry, so a mere mismatch of the frame count cannot
        // be what refuses the read.
        rec.frameCount = c.rows * (c.mutual + c.sectors + 1);
        rec.mutualCount = c.mutualCount;
        rec.sectorCount = c.sectorCount;
        rec.selfCount = c.selfCount;
        // The frame itself would fit in every case; the refusal has to come from the separate
        // arrays.
        ASSERT_LE(rec.frameCount, 10) << c.what;
        sim->clearLog();
        EXPECT_EQ(GetDiffMutu(h, &rec), 0) << c.what;
        EXPECT_TRUE(sim->log().empty()) << c.what;
    }
}

TEST_F(Frames, FaultsShowInTheRawCounts) {
    h = findHid(
        "matrix.rows = 6\nmatrix.columns = 6\nmatrix.sectors = 0\nmatrix.noise = 2\n"
        "matrix.open_drivers = 2\nmatrix.dead_nodes = 4 4\nmatrix.shorts = 0 1\n"
        "matrix.noisy_rows = 5\nmatrix.noisy_amplitude = 400\n");
    ASSERT_EQ(BuildRawArray(h, &rec), 1);
    ASSERT_EQ(GetRawCount(h, &rec), 1);
    // There are no sectors and the mutual array is packed, so a row is 6 values. The cast keeps
    // counts above 32767 from turning negative.
    auto at = [&](int r, int c) { return int(uint16_t(rec.mutual[r * 6 + c])); };
    EXPECT_LT(at(3, 2), 100);   // open driver line
    EXPECT_EQ(at(4, 4), 0);     // dead node
    EXPECT_LT(at(0, 4), 2500);  // shorted rows read low
    // Row 3, column 4 has none of the configured faults, so it shows the level of a healthy node.
    EXPECT_GT(at(3, 4), 2800);
    EXPECT_EQ(frameOf(rec), expected(FrameKind::Raw, 0));
    // Between two frames a noisy row moves far more than a quiet one.
    std::vector<int> first(rec.mutual, rec.mutual + rec.mutualCount);
    // This read overwrites the arrays in place, which is why the first frame was copied.
    ASSERT_EQ(GetRawCount(h, &rec), 1);
    int noisy = 0, quiet = 0;
    for (int c = 0; c < 6; ++c) {
        noisy = std::max(noisy, std::abs(at(5, c) - int(uint16_t(first[5 * 6 + c]))));
        quiet = std::max(quiet, std::abs(at(3, c) - int(uint16_t(first[3 * 6 + c]))));
    }
    // 4 is twice the configured noise of 2, a move from one end of it to the other.
    EXPECT_LE(quiet, 4);
    EXPECT_GT(noisy, 100);
}

}  // namespace
