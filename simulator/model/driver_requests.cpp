// The vendor driver's own requests: versions, port, family code, baud rate, data-report
// switch, report mode and monitor id. Command records travel through the driver endpoint.
#include "kvplatform/driver_codes.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// Writes the value with its lowest byte first. The incoming size of out is the caller's room, and
// a larger buffer is cut to the four bytes used.
bool answer(std::vector<uint8_t>& out, uint32_t value) {
    if (out.size() < 4) return false;
    out.assign({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    return true;
}

uint32_t defaultFamily(Series series) {
    return static_cast<uint32_t>(seriesProduct(series, 1000));
}

// Keeps the driver's settings in the shared DriverState: configure fills them, and the handlers
// read them at request time. Baud rate and monitor id are the exceptions, as they also reach into
// state used outside the driver.
class DriverSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"driver_version", "driver version: major minor third (default 2 4 0)"},
                {"driver_family",
                 "family number, the high 16 bits of 0x223CA8 (default 1000 "
                 "standard, 6000 lyra, 9000 vega)"},
                {"driver_port", "port number the driver reports, 0x223C40 (default 0)"},
                {"driver_report_mode", "driver report mode, 0x223D34 (default 2)"},
                {"driver_data_report", "driver data-report switch at start, 0x223D20 (default 1)"}};
    }

    void configure(Controller& device) override {
        const Config& c = device.config();
        auto& s = device.shared<DriverState>();
        auto v = c.numbers("driver_version", {2, 4, 0});
        // Brings the list to three entries whatever was configured, so the loop below stays in
        // bounds: "5 1" becomes 5 1 0, and a fourth number is dropped.
        v.resize(3, 0);
        for (int i = 0; i < 3; ++i) s.version[i] = static_cast<uint32_t>(v[i]);
        s.family = static_cast<uint32_t>(c.number("driver_family", defaultFamily(device.series())));
        s.port = static_cast<uint32_t>(c.number("driver_port", 0));
        s.reportMode = static_cast<uint32_t>(c.number("driver_report_mode", 2));
        s.dataReport = static_cast<uint32_t>(c.number("driver_data_report", 1));
    }

    void install(Dispatch& d) override {
        // Registers a handler that ignores its input and answers one value. The reference to d is
        // used only while install runs; the stored handler copies just the function pointer. That
        // is why the functions passed in cannot capture anything.
        auto constant = [&d](uint32_t code, uint32_t (*value)(Controller&)) {
            d.onDriver(code,
                       [value](Controller& dev, const std::vector<uint8_t>&,
                               std::vector<uint8_t>& out) { return answer(out, value(dev)); });
        };
        constant(kv::ioctl::kDriverMajor,
                 [](Controller& c) { return c.shared<DriverState>().version[0]; });
        constant(kv::ioctl::kDriverMinor,
                 [](Controller& c) { return c.shared<DriverState>().version[1]; });
        constant(kv::ioctl::kDriverThird,
                 [](Controller& c) { return c.shared<DriverState>().version[2]; });
        // The family takes the high half and the low 16 bits are zero: 1000 is 0x3E8 and is
        // answered as 0x03E80000.
        constant(kv::ioctl::kFamilyCode,
                 [](Controller& c) { return c.shared<DriverState>().family << 16; });
        constant(kv::ioctl::kPortNumber,
                 [](Controller& c) { return c.shared<DriverState>().port; });
        constant(kv::ioctl::kReportMode,
                 [](Controller& c) { return c.shared<DriverState>().reportMode; });
        // Comes from the serial line's state, so it follows later changes of the rate and is no
        // driver setting of its own.
        constant(kv::ioctl::kBaudRate,
                 [](Controller& c) { return static_cast<uint32_t>(c.shared<SerialLine>().baud); });
        d.onDriver(kv::ioctl::kDataReportSwitch,
                   [](Controller& c, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
                       auto& s = c.shared<DriverState>();
                       // The input size decides the direction: four bytes or more set the switch
                       // and return no data, anything shorter reads it.
                       if (in.size() >= 4) {
                           // Bytes are put together lowest first, so 01 00 00 00 sets 1. The top
                           // byte is widened to unsigned before the shift, because as an int it
                           // could run into the sign bit.
                           s.dataReport = in[0] | in[1] << 8 | in[2] << 16 |
                                          static_cast<uint32_t>(in[3]) << 24;
                           out.clear();
                           return true;
                       }
                       return answer(out, s.dataReport);
                   });
        d.onDriver(kv::ioctl::kMonitorId,
                   [](Controller& c, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
                       auto& s = c.shared<DriverState>();
                       if (in.size() >= 4) {
                           // All four bytes are remembered for reading back, but only the first is
                           // passed on as the device's monitor id.
                           for (int i = 0; i < 4; ++i) s.monitorId[i] = in[i];
                           setMonitorId(c, in[0]);
                           out.clear();
                           return true;
                       }
                       // Checked before the state is touched, so a refused read changes nothing.
                       if (out.size() < 4) return false;
                       // Fetches the current id again, since it may have changed by another way
                       // than this request. The other three bytes are those last written here.
                       s.monitorId[0] = monitorId(c);
                       out.assign(s.monitorId.begin(), s.monitorId.end());
                       return true;
                   });
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeDriverRequests() {
    return std::make_unique<DriverSubsystem>();
}

}  // namespace kvsim
