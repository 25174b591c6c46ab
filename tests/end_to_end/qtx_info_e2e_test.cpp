// qtx info names every field it could not read and then fails; fields a controller does
// not offer are only marked absent.
#include <gtest/gtest.h>

#include <string>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// Refusing one register must not cost the rest of the report: the firmware version and state flags
// are still printed, and both output forms end with exit code 5.
TEST(QtxInfo, ExitsFiveNamingAFieldItCouldNotReadAndMarksItAbsent) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    // The controller refuses the register that holds the parameter CRC.
    ASSERT_TRUE(
        sim.startSocket("hid", dir.file("hid.sock"), {"--set", "param.rejected_registers=0xfa"}));
    // The serial port list is left empty so that the simulator's socket is the one device named to
    // qtx.
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");

    const auto text = kvtest::runQtx(env, "info");
    EXPECT_EQ(text.code, 5) << text.out;
    EXPECT_NE(text.out.find("Master  Firmware Version  KV3500."), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("State flags    "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("qtx: Parameter CRC could not be read"), std::string::npos) << text.out;

    const auto json = kvtest::runQtx(env, "info --json");
    EXPECT_EQ(json.code, 5) << json.out;
    // Equal positions mean the first parameterCRC key already carries the "could not" text, so no
    // value was printed before it. Two failed searches would also compare equal, which is why the
    // next check demands the entry under "absent".
    EXPECT_EQ(json.out.find("\"parameterCRC\":"), json.out.find("\"parameterCRC\":\"could not"))
        << json.out;
    EXPECT_NE(json.out.find("\"absent\":{\"parameterCRC\":\"could not be read"), std::string::npos)
        << json.out;
}

TEST(QtxInfo, FieldsALyraDoesNotOfferAreAbsentWithoutAFailure) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock"), {"--set", "series=lyra"}));
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");
    const auto json = kvtest::runQtx(env, "info --json");
    // A field the series lacks gives exit code 0, unlike the refused register above, which gives
    // 5.
    EXPECT_EQ(json.code, 0) << json.out;
    EXPECT_NE(json.out.find("\"stateFlags\":\"not offered by this controller\""), std::string::npos)
        << json.out;
}

}  // namespace
