// qtx params export and import against kvsim: a changed item survives the reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvsim_process.h"
#include "parameters/parameter_file.h"
#include "run_command.h"

namespace {

using namespace kv::params;

// What readFile gets from a file: result is the return value of ReadParameterFile, which the tests
// compare with kReadVersion1, and records is what that call filled in.
struct FileContent {
    int result = 0;
    ParameterFileHeader header{};
    ParameterRecordSet records;
};

// The header is read first as raw bytes because ReadParameterFile has to be told a firmware, and
// here the file's own header supplies it.
FileContent readFile(const std::string& path) {
    FileContent c;
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(c.header.data()), c.header.size());
    // Back to the start, or the reader would begin behind the header.
    in.seekg(0);
    const ParameterRecordSet blank;
    c.result = ReadParameterFile(in, firmwareOfHeader(c.header), blank, c.records);
    return c;
}

// Only the firmware is taken from the header, so a header changed by a test decides which firmware
// the new file is written for. The stream closes on return, before qtx opens the file.
bool writeFile(const std::string& path, const ParameterFileHeader& header,
               const ParameterRecordSet& records) {
    std::ofstream out(path, std::ios::binary);
    return WriteParameterFile(out, firmwareOfHeader(header), records);
}

class ParamsRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.startSocket("hid", socket_, {"--state", dir_.file("state.conf")}));
    }
    kvtest::CommandResult qtx(const std::string& args) { return kvtest::runQtx(env_, args); }

    // The order matters: socket_ is built from dir_ and env_ from socket_. Destruction runs
    // backwards, so sim_ goes before the folder its socket and state lie in.
    kvtest::TempDir dir_;
    kvtest::KvsimProcess sim_;
    std::string socket_ = dir_.file("hid.sock");
    std::string env_ = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket_;
};

TEST_F(ParamsRoundTrip, ChangedItemSurvivesTheReset) {
    const auto exported = qtx("params export " + dir_.file("a.kvp"));
    ASSERT_EQ(exported.code, 0) << exported.out;
    EXPECT_EQ(exported.out, "Export Parameter File Success.\n");
    auto original = readFile(dir_.file("a.kvp"));
    ASSERT_EQ(original.result, kReadVersion1);
    // The new value must be within the item's limit and differ from the present one, or finding 17
    // afterwards would prove nothing.
    ASSERT_TRUE(original.records.finger.item4.supported);
    ASSERT_GE(original.records.finger.item4.upperLimit, 17);
    ASSERT_NE(original.records.finger.item4.value, 17);

    auto changed = original.records;
    changed.finger.item4.value = 17;
    ASSERT_TRUE(writeFile(dir_.file("b.kvp"), original.header, changed));
    const auto imported = qtx("params import " + dir_.file("b.kvp"));
    EXPECT_EQ(imported.code, 0) << imported.out;
    EXPECT_EQ(imported.out, "KVP Version : " + ParameterFileVersionText(original.header) +
                                "\nUpdate Parameters to Device...\nWait Device Reset...\n"
                                "Parameters Update Success.\n");

    // What the controller holds after its reset, read afresh.
    ASSERT_EQ(qtx("params export " + dir_.file("c.kvp")).code, 0);
    const auto after = readFile(dir_.file("c.kvp"));
    ASSERT_EQ(after.result, kReadVersion1);
    EXPECT_EQ(after.records.finger.item4.value, 17);
    EXPECT_EQ(after.records.finger.item4.deviceValue, 17);
    // The first export, with item 4 (its value is checked above) and the finger group's status
    // taken from the new one. Any other difference fails the comparison.
    auto expected = original.records;
    expected.finger.item4 = after.records.finger.item4;
    expected.finger.header.status = after.records.finger.header.status;
    EXPECT_TRUE(after.records == expected) << "only finger item 4 changed";
}

TEST_F(ParamsRoundTrip, FileOfOtherFirmwareIsRefusedBeforeAnyWrite) {
    ASSERT_EQ(qtx("params export " + dir_.file("a.kvp")).code, 0);
    auto file = readFile(dir_.file("a.kvp"));
    // writeFile derives the firmware from this header, so the changed byte carries over into
    // b.kvp.
    file.header[10] += 1;  // another build
    file.records.finger.item4.value = 17;
    ASSERT_TRUE(writeFile(dir_.file("b.kvp"), file.header, file.records));
    const auto imported = qtx("params import " + dir_.file("b.kvp"));
    EXPECT_EQ(imported.code, 12) << imported.out;
    EXPECT_NE(imported.out.find("Not match with Firmware Version.\n"), std::string::npos)
        << imported.out;
    ASSERT_EQ(qtx("params export " + dir_.file("c.kvp")).code, 0);
    // 17 serves as the marker: seeing it here would mean the refused import had still written its
    // records.
    EXPECT_NE(readFile(dir_.file("c.kvp")).records.finger.item4.value, 17);
}

TEST_F(ParamsRoundTrip, ExportNeverWritesThroughAPlantedLink) {
    const std::string path = dir_.file("export.kvp"), victim = dir_.file("victim");
    std::ofstream(victim) << "precious";
    // Links wait under both the final name and the same name with ".part"; writing through either
    // would overwrite "precious".
    std::filesystem::create_symlink(victim, path + ".part");
    std::filesystem::create_symlink(victim, path);
    const auto exported = qtx("params export " + path);
    ASSERT_EQ(exported.code, 0) << exported.out;
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // The link gave way to a file of its own, which must also read back as a valid export.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readFile(path).result, kReadVersion1);
}

TEST_F(ParamsRoundTrip, MissingFile) {
    const auto imported = qtx("params import " + dir_.file("none.kvp"));
    EXPECT_EQ(imported.code, 14);
    EXPECT_NE(imported.out.find("Load Parameter File Failed.\n"), std::string::npos);
}

}  // namespace
