// qtx info names every field it could not read and then fails; fields a controller does
// not offer are only marked absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// qtx against one simulated HID controller with the given configuration values.
class QtxInfo : public ::testing::Test {
  protected:
    // The environment for qtx that sees only that controller.
    std::string serveHid(const std::vector<std::string>& sets) {
        EXPECT_TRUE(sim.startSocket("hid", dir.file("hid.sock"), sets));
        return "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");
    }

    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
};

TEST_F(QtxInfo, ExitsFiveNamingAFieldItCouldNotReadAndMarksItAbsent) {
    // The controller refuses the register that holds the parameter CRC.
    const std::string env = serveHid({"--set", "param.rejected_registers=0xfa"});
    ASSERT_FALSE(HasFailure());

    const auto text = kvtest::runQtx(env, "info");
    EXPECT_EQ(text.code, 5) << text.out;
    EXPECT_NE(text.out.find("Master  Firmware Version  KV3500."), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("State flags    "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("qtx: Parameter CRC could not be read"), std::string::npos) << text.out;

    const auto json = kvtest::runQtx(env, "info --json");
    EXPECT_EQ(json.code, 5) << json.out;
    EXPECT_EQ(json.out.find("\"parameterCRC\":"), json.out.find("\"parameterCRC\":\"could not"))
        << json.out;
    EXPECT_NE(json.out.find("\"absent\":{\"parameterCRC\":\"could not be read"), std::string::npos)
        << json.out;
}

TEST_F(QtxInfo, FieldsALyraDoesNotOfferAreAbsentWithoutAFailure) {
    const std::string env = serveHid({"--set", "series=lyra"});
    ASSERT_FALSE(HasFailure());
    const auto json = kvtest::runQtx(env, "info --json");
    EXPECT_EQ(json.code, 0) << json.out;
    EXPECT_NE(json.out.find("\"stateFlags\":\"not offered by this controller\""), std::string::npos)
        << json.out;
}

// A Vega controller on a serial port is listed but never opened: every other command says it
// was found and what it does not offer, instead of finding nothing.
TEST_F(QtxInfo, AVegaOnASerialPortIsNamedWithWhatItDoesNotOffer) {
    const std::string port = sim.startSerial({"--set", "series=vega"});
    ASSERT_FALSE(port.empty());
    const std::string env = "KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + port;
    const auto listed = kvtest::runQtx(env, "list");
    ASSERT_EQ(listed.code, 0) << listed.out;
    ASSERT_NE(listed.out.find("serial-vega"), std::string::npos) << listed.out;
    for (const char* command : {"info", "params show", "params export x.kvp"}) {
        const auto r = kvtest::runQtx(env, command);
        EXPECT_EQ(r.code, 4) << command << "\n" << r.out;
        EXPECT_NE(r.out.find("qtx: a Vega-series controller (KV9000) was found on " + port +
                             ", but qtx does not open Vega controllers: they offer no parameter "
                             "groups, diagnostic frames or firmware update"),
                  std::string::npos)
            << command << "\n"
            << r.out;
        EXPECT_EQ(r.out.find("no controller found"), std::string::npos) << command << r.out;
    }
}

TEST_F(QtxInfo, ALyraControllersParamsShowSaysItHasNoParameterGroups) {
    const std::string env = serveHid({"--set", "series=lyra"});
    ASSERT_FALSE(HasFailure());
    const auto r = kvtest::runQtx(env, "params show");
    EXPECT_EQ(r.code, 18) << r.out;
    EXPECT_NE(r.out.find("qtx: the Lyra-series controller KV6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" offers no parameter groups"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("did not report"), std::string::npos) << r.out;
}

}  // namespace
