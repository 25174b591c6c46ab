// kvsim --usbip spoken to over loopback by a USB/IP client of the test's own, as the
// kernel's vhci-hcd speaks to it: the device list, the import, control transfers for the
// descriptors and the feature reports, the interrupt endpoints, unlinks, and the device
// leaving and coming back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kvsim_process.h"
#include "run_command.h"
#include "usbip_codec.h"

namespace {

using namespace kvsim::usbip;
using Bytes = std::vector<uint8_t>;

// The wire format, byte for byte.
TEST(UsbipCodec, OperationHeaderIsBigEndian) {
    EXPECT_EQ(encodeOp({kVersion, kReqImport, 0x01020304}),
              (Bytes{0x01, 0x11, 0x80, 0x03, 0x01, 0x02, 0x03, 0x04}));
    // The reply code 0x0005 lacks the top bit that the request code 0x8003 above carries. The last
    // four bytes are the status, so 0, 0, 0, 1 reads as 1.
    const OpHeader h = decodeOp(Bytes{0x01, 0x11, 0x00, 0x05, 0, 0, 0, 1}.data());
    EXPECT_EQ(h.version, 0x0111);
    EXPECT_EQ(h.code, kRepDevlist);
    EXPECT_EQ(h.status, 1u);
}

// The offsets are written out as numbers because the round trip at the end cannot notice an
// encoder and a decoder that agree on the same wrong layout.
TEST(UsbipCodec, DeviceRecordHasItsFieldsWhereTheKernelReadsThem) {
    DeviceRecord d;
    d.path = "/sys/x";
    d.busId = "1-1";
    d.busnum = 1;
    d.devnum = 2;
    d.vendor = 0x2C9A;
    d.product = 0x3500;
    d.bcdDevice = 0x0102;
    d.interfaces = {{3, 0, 0}};
    Bytes out;
    appendDevice(out, d, true);
    ASSERT_EQ(out.size(), kDeviceRecordSize + kInterfaceRecordSize);
    // The path field takes bytes 0 to 255, so the bus id starts at 256. The zero after the id is
    // what ends this string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[256])), "1-1");
    EXPECT_EQ((Bytes(out.begin() + 288, out.begin() + 300)),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, kSpeedFull}));
    // The ids are big-endian in this record, so 0x2C9A is 2C 9A. The USB descriptors checked
    // further down hold the same ids little-endian.
    EXPECT_EQ((Bytes(out.begin() + 300, out.begin() + 306)),
              (Bytes{0x2C, 0x9A, 0x35, 0x00, 0x01, 0x02}));
    EXPECT_EQ(out[311], 1);  // one interface
    EXPECT_EQ(out[312], 3);  // of the HID class
    auto back = decodeDevice(out.data(), out.size(), true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->busId, "1-1");
    EXPECT_EQ(back->product, 0x3500);
    ASSERT_EQ(back->interfaces.size(), 1u);
    // One byte less than the fixed part must give no record at all, not a partly filled one.
    EXPECT_FALSE(decodeDevice(out.data(), kDeviceRecordSize - 1, false));
}

TEST(UsbipCodec, CommandAndReturnHeaders) {
    Command c;
    c.command = kCmdSubmit;
    c.seqnum = 7;
    c.direction = kDirIn;
    c.length = 18;
    // A GET_DESCRIPTOR request for the device descriptor. Its own length field is little-endian
    // (18, 0) and must survive the big-endian header unchanged, which is why the setup packet is
    // carried as plain bytes.
    c.setup = {0x80, 6, 0, 1, 0, 0, 18, 0};
    const Bytes wire = encodeCommand(c);
    ASSERT_EQ(wire.size(), kUrbHeaderSize);
    EXPECT_EQ((Bytes(wire.begin(), wire.begin() + 8)), (Bytes{0, 0, 0, 1, 0, 0, 0, 7}));
    const Command back = decodeCommand(wire.data());
    EXPECT_EQ(back.length, 18);
    EXPECT_EQ(back.setup, c.setup);

    const Bytes ret = encodeRetSubmit(7, kStall, {}, 0);
    ASSERT_EQ(ret.size(), kUrbHeaderSize);
    // The status is a signed 32-bit number in two's complement: FF FF FF E0 is -32, which is
    // -EPIPE on Linux and stands for a stalled endpoint.
    EXPECT_EQ((Bytes(ret.begin() + 20, ret.begin() + 24)), (Bytes{0xFF, 0xFF, 0xFF, 0xE0}));
    const Bytes in = encodeRetSubmit(8, 0, {1, 2, 3}, 0);
    ASSERT_EQ(in.size(), kUrbHeaderSize + 3);
    EXPECT_EQ(decodeReturn(in.data()).actualLength, 3);
    EXPECT_EQ(decodeReturn(encodeRetUnlink(9, kUnlinked).data()).status, kUnlinked);
}

// A USB/IP client over TCP, as the kernel's side of an imported device.
class Client {
  public:
    // ASSERT macros return from the enclosing function and cannot be used in a constructor, so a
    // failed connect is kept for the test to check through connected().
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }

    // MSG_NOSIGNAL turns a write to a closed connection into an error that the assertion reports;
    // without it SIGPIPE would end the whole test program. The assertion needs a void function, so
    // callers learn of a failure from the test result or from the reply that doesn't come.
    void send(const Bytes& b) {
        ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size()));
    }
    // Exactly n bytes, or nullopt when the server closed the connection or took too long.
    std::optional<Bytes> receive(size_t n, int timeoutMs = 3000) {
        Bytes out(n);
        size_t got = 0;
        // TCP may deliver a message in pieces, so this collects until n bytes are there. It asks
        // for no more than the rest, which leaves the following message in the socket. The timeout
        // starts anew for each piece and is no limit on the whole call.
        while (got < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
            const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
            if (r <= 0) return std::nullopt;
            got += size_t(r);
        }
        return out;
    }
    bool closedByServer(int timeoutMs = 3000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char c;
        // An orderly close makes the socket readable with recv returning 0. Data still waiting
        // makes this false and loses one byte, so read the expected returns first.
        return ::recv(fd_, &c, 1, 0) == 0;
    }

    // The reply is the operation header, a big-endian count in bytes 8 to 11, then the devices one
    // after the other. A device's size depends on its interface count, so the fixed part is read
    // and decoded first to learn how many interface records follow, and then both parts are
    // decoded together.
    std::vector<DeviceRecord> devices() {
        send(encodeOp({kVersion, kReqDevlist, 0}));
        auto head = receive(kOpHeaderSize + 4);
        if (!head) return {};
        const size_t count = (*head)[8] << 24 | (*head)[9] << 16 | (*head)[10] << 8 | (*head)[11];
        std::vector<DeviceRecord> out;
        for (size_t i = 0; i < count; ++i) {
            auto record = receive(kDeviceRecordSize);
            if (!record) return {};
            auto d = decodeDevice(record->data(), record->size(), false);
            auto interfaces = receive(d->interfaces.size() * kInterfaceRecordSize);
            Bytes all = *record;
            all.insert(all.end(), interfaces->begin(), interfaces->end());
            out.push_back(*decodeDevice(all.data(), all.size(), true));
        }
        return out;
    }

    // The import's status and, when 0, the device record.
    std::pair<uint32_t, std::optional<DeviceRecord>> import(const std::string& busId) {
        Bytes request = encodeOp({kVersion, kReqImport, 0});
        // The bus id travels as a field of fixed size filled up with zeros, so "1-1" must not be
        // sent at its own length or the server would wait for the rest.
        Bytes id(kBusIdSize, 0);
        std::copy(busId.begin(), busId.end(), id.begin());
        request.insert(request.end(), id.begin(), id.end());
        send(request);
        auto head = receive(kOpHeaderSize);
        // All ones stands for no answer at all, which keeps a timeout or a closed connection apart
        // from a status the server sent.
        if (!head) return {0xFFFFFFFF, std::nullopt};
        const OpHeader h = decodeOp(head->data());
        if (h.status != 0) return {h.status, std::nullopt};
        auto record = receive(kDeviceRecordSize);
        // Unlike the device list, the import reply ends after the fixed record, so it is decoded
        // without interfaces.
        return {0, record ? decodeDevice(record->data(), record->size(), false) : std::nullopt};
    }

    // Sends the transfer and returns its sequence number without waiting, so a test can leave an
    // interrupt transfer pending. For an OUT transfer the data goes right behind the header, and
    // length must equal its size. A test that submits an IN transfer itself must pass the number
    // to expectIn() before it calls next().
    uint32_t submit(uint32_t ep, uint32_t direction, int32_t length,
                    std::array<uint8_t, 8> setup = {}, const Bytes& out = {}) {
        Command c;
        c.command = kCmdSubmit;
        c.seqnum = ++seqnum_;
        // The USB/IP device id is the bus number in the upper 16 bits and the device number in the
        // lower 16: bus 1, device 2.
        c.devid = 0x10002;
        c.direction = direction;
        c.ep = ep;
        c.length = length;
        c.setup = setup;
        Bytes wire = encodeCommand(c);
        wire.insert(wire.end(), out.begin(), out.end());
        send(wire);
        return c.seqnum;
    }
    // An unlink is a command with a sequence number of its own, and its return carries that
    // number, not the one of the transfer it takes back.
    uint32_t unlink(uint32_t which) {
        Command c;
        c.command = kCmdUnlink;
        c.seqnum = ++seqnum_;
        c.unlinkSeqnum = which;
        send(encodeCommand(c));
        return c.seqnum;
    }
    // The next return and the data it carries (IN).
    std::optional<std::pair<Return, Bytes>> next(int timeoutMs = 3000) {
        auto head = receive(kUrbHeaderSize, timeoutMs);
        if (!head) return std::nullopt;
        const Return r = decodeReturn(head->data());
        Bytes data;
        // An OUT return can also give a length, the bytes taken, but no data follows it. The
        // client therefore goes by its own list of IN transfers. Data of an IN transfer missing
        // from that list would stay in the stream and be read as the next header.
        if (r.command == kRetSubmit && r.actualLength > 0 && inFlightIn(r.seqnum)) {
            auto d = receive(size_t(r.actualLength));
            if (!d) return std::nullopt;
            data = *d;
        }
        return std::make_pair(r, data);
    }
    // Control IN transfer on endpoint 0: the data, or nullopt when it stalled.
    std::optional<Bytes> controlIn(std::array<uint8_t, 8> setup) {
        // The length field of a setup packet is little-endian: 18, 0 is 18 and 44, 1 is 300.
        const int32_t length = setup[6] | setup[7] << 8;
        ins_.push_back(submit(0, kDirIn, length, setup));
        auto r = next();
        // The next return must belong to this transfer. If an older interrupt transfer completes
        // first, its return is consumed here and the call reports failure, so don't leave one
        // pending across control transfers.
        if (!r || r->first.seqnum != seqnum_ || r->first.status != 0) return std::nullopt;
        return r->second;
    }
    // True when the device accepted the transfer. The length inside setup is not derived from
    // data, so the caller keeps the two equal.
    bool controlOut(std::array<uint8_t, 8> setup, const Bytes& data) {
        submit(0, kDirOut, int32_t(data.size()), setup, data);
        auto r = next();
        return r && r->first.seqnum == seqnum_ && r->first.status == 0;
    }
    void expectIn(uint32_t seqnum) { ins_.push_back(seqnum); }

  private:
    bool inFlightIn(uint32_t seqnum) const {
        // Numbers stay in the list after their return. That does no harm, as seqnum_ just counts
        // up and a client does not use a number twice.
        return std::find(ins_.begin(), ins_.end(), seqnum) != ins_.end();
    }
    int fd_ = -1;
    bool connected_ = false;
    uint32_t seqnum_ = 0;
    std::vector<uint32_t> ins_;
};

std::array<uint8_t, 8> getDescriptor(uint8_t requestType, uint8_t type, uint8_t index,
                                     uint16_t length) {
    // Request 6 is GET_DESCRIPTOR. The request type is 0x80 for descriptors of the device and 0x81
    // for those of an interface, such as the HID report descriptor.
    return {requestType, 6, index, type, 0, 0, uint8_t(length), uint8_t(length >> 8)};
}

// The report id rides in the setup packet and, for numbered reports, in the data as well.
std::array<uint8_t, 8> report(uint8_t request, uint8_t type, uint8_t id, uint16_t length) {
    // Request 1 is GET_REPORT, which reads from the interface (0xA1); the other one used here, 9,
    // is SET_REPORT, which writes to it (0x21). Type 3 is a feature report.
    return {uint8_t(request == 1 ? 0xA1 : 0x21),
            request,
            id,
            type,
            0,
            0,
            uint8_t(length),
            uint8_t(length >> 8)};
}

// Runs one simulator for the test and steers it from two sides: as a USB host through Client, and
// through the control file, which plays the person touching the panel or pulling the cable. A test
// calls start() first, since port_ is 0 until then.
class UsbipServer : public ::testing::Test {
  protected:
    void start(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--control", control});
        const std::string line = sim.startUsbip(args);
        unsigned port = 0;
        char busId[32] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "127.0.0.1:%u %31s", &port, busId), 2) << line;
        EXPECT_STREQ(busId, "1-1");
        port_ = static_cast<uint16_t>(port);
    }
    // The temporary stream is closed at the end of the statement, which writes the line out at
    // once. Nothing is answered, so a test has to wait for the effect.
    void command(const std::string& text) { std::ofstream(control) << text << "\n"; }
    // Imports the device on a new connection.
    std::unique_ptr<Client> imported() {
        auto c = std::make_unique<Client>(port_);
        EXPECT_TRUE(c->connected());
        EXPECT_EQ(c->import("1-1").first, 0u);
        return c;
    }
    // One command record through SET_REPORT / GET_REPORT of the feature report.
    std::optional<Bytes> exchange(Client& c, uint8_t id, const Bytes& command) {
        Bytes out = command;
        // Under id 1 the command EE 00 00 00 00 goes out as 01 EE 00 00 00 00 with length 6; under
        // id 0 it keeps its 5 bytes. The reply is read at the same length and loses its id byte
        // again.
        if (id) out.insert(out.begin(), id);
        if (!c.controlOut(report(9, 3, id, uint16_t(out.size())), out)) return std::nullopt;
        // The answer may not be ready at the first read, so this polls up to 20 times, 2 ms apart,
        // until the first byte repeats the command's.
        for (int poll = 0; poll < 20; ++poll) {
            auto in = c.controlIn(report(1, 3, id, uint16_t(out.size())));
            if (!in) return std::nullopt;
            if (id && (*in)[0] != id) return std::nullopt;
            Bytes reply(in->begin() + (id ? 1 : 0), in->end());
            if (reply[0] == command[0]) return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    // Members are built in this order, and control takes its path from dir, so dir must stay in
    // front of it.
    kvtest::TempDir dir;
    std::string control = dir.file("ctl");
    kvtest::KvsimProcess sim;
    uint16_t port_ = 0;
};

TEST_F(UsbipServer, ListsTheControllerAndImportsIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    Client lister(port_);
    ASSERT_TRUE(lister.connected());
    auto list = lister.devices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].busId, "1-1");
    EXPECT_EQ(list[0].vendor, 0x2C9A);
    EXPECT_EQ(list[0].product, 0x3500);
    EXPECT_EQ(list[0].bcdDevice, 0x0102);  // firmware 1.2
    ASSERT_EQ(list[0].interfaces.size(), 1u);
    EXPECT_EQ(list[0].interfaces[0].cls, 3);

    Client client(port_);
    EXPECT_EQ(client.import("2-1").first, 1u);  // no such bus id
    Client importer(port_);
    // The importer stays in scope to the end of the test. Its open connection is what keeps the
    // device taken for the checks below.
    auto [status, record] = importer.import("1-1");
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->product, 0x3500);
    // Once imported it is offered to nobody else.
    Client second(port_);
    EXPECT_EQ(second.import("1-1").first, 1u);
    EXPECT_TRUE(Client(port_).devices().empty());
}

TEST_F(UsbipServer, EnumeratesAsAHidDeviceWithItsStrings) {
    ASSERT_NO_FATAL_FAILURE(start({"--manufacturer", "Line 3 Hub"}));
    auto c = imported();
    // The host may ask for more than there is: 64 bytes requested, 18 returned.
    auto device = c->controlIn(getDescriptor(0x80, 1, 0, 64));
    ASSERT_TRUE(device);
    ASSERT_EQ(device->size(), 18u);
    EXPECT_EQ((*device)[1], 1);
    EXPECT_EQ((*device)[8] | (*device)[9] << 8, 0x2C9A);
    EXPECT_EQ((*device)[10] | (*device)[11] << 8, 0x3500);
    // The host reads the first 9 bytes, then the whole configuration.
    auto head = c->controlIn(getDescriptor(0x80, 2, 0, 9));
    ASSERT_TRUE(head);
    ASSERT_EQ(head->size(), 9u);
    const uint16_t total = (*head)[2] | (*head)[3] << 8;
    auto config = c->controlIn(getDescriptor(0x80, 2, 0, total));
    ASSERT_TRUE(config);
    ASSERT_EQ(config->size(), total);
    // The offsets add up the descriptors in front: configuration 9 bytes, interface 9, HID 9,
    // first endpoint 7. The parts thus start at 0, 9, 18, 27 and 34, and the small number added is
    // the field within the part.
    EXPECT_EQ((*config)[9 + 5], 3);      // interface class HID
    EXPECT_EQ((*config)[18 + 1], 0x21);  // the HID descriptor
    EXPECT_EQ((*config)[27 + 2], 0x81);  // interrupt IN
    EXPECT_EQ((*config)[34 + 2], 0x02);  // interrupt OUT
    const uint16_t reportLength = (*config)[18 + 7] | (*config)[18 + 8] << 8;
    auto descriptor = c->controlIn(getDescriptor(0x81, 0x22, 0, reportLength));
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->size(), reportLength);
    auto manufacturer = c->controlIn(getDescriptor(0x80, 3, 1, 255));
    ASSERT_TRUE(manufacturer);
    std::string text;
    // A string descriptor is a two-byte header followed by UTF-16LE. Taking the low byte of each
    // unit is enough for the ASCII text used here.
    for (size_t i = 2; i + 1 < manufacturer->size(); i += 2) text += char((*manufacturer)[i]);
    EXPECT_EQ(text, "Line 3 Hub");
    EXPECT_FALSE(c->controlIn(getDescriptor(0x80, 3, 9, 255)));      // no such string: stall
    EXPECT_TRUE(c->controlOut({0, 9, 1, 0, 0, 0, 0, 0}, {}));        // SET_CONFIGURATION 1
    EXPECT_TRUE(c->controlOut({0x21, 0x0A, 0, 0, 0, 0, 0, 0}, {}));  // SET_IDLE
}

struct ReportCase {
    const char* name;
    int product;
    // 0 means the reports carry no id, and exchange() then sends no id byte.
    uint8_t reportId;
};

class UsbipReports : public UsbipServer, public ::testing::WithParamInterface<ReportCase> {};

// The report descriptor numbers the reports exactly when the controller uses report id 1,
// and the feature reports carry the command records under that id.
TEST_P(UsbipReports, FeatureReportsCarryCommandsUnderTheSeriesReportId) {
    const ReportCase& p = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({"--set", "product=" + std::to_string(p.product)}));
    auto c = imported();
    auto descriptor = c->controlIn(getDescriptor(0x81, 0x22, 0, 255));
    ASSERT_TRUE(descriptor);
    // In a HID report descriptor 0x85 is the Report ID item with one byte of data, so these two
    // bytes declare id 1.
    const Bytes idItem{0x85, 0x01};
    const bool numbered = std::search(descriptor->begin(), descriptor->end(), idItem.begin(),
                                      idItem.end()) != descriptor->end();
    EXPECT_EQ(numbered, p.reportId == 1);

    auto reply = exchange(*c, p.reportId, {0xEE, 0, 0, 0, 0});
    ASSERT_TRUE(reply);
    // The product number comes back little-endian behind the command byte: 3500 is 0x0DAC, so AC
    // 0D, and 172 + 13 * 256 = 3500.
    EXPECT_EQ((*reply)[1] | (*reply)[2] << 8, p.product);
    // The other id is refused (stall).
    const uint8_t wrong = p.reportId ? 0 : 1;
    EXPECT_FALSE(c->controlOut(report(9, 3, wrong, 6), {wrong, 0xEE, 0, 0, 0, 0}));
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores but no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Series, UsbipReports,
                         ::testing::Values(ReportCase{"Standard3500", 3500, 0},
                                           ReportCase{"Numbered3501", 3501, 1},
                                           ReportCase{"Numbered3508", 3508, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbipServer, TouchReportsAnswerTheWaitingInterruptTransfer) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto c = imported();
    const uint32_t in = c->submit(1, kDirIn, 5);
    c->expectIn(in);
    // Running into the timeout consumes nothing from the stream, and the transfer stays pending
    // for the touch below.
    EXPECT_FALSE(c->next(200));  // nothing to report yet
    command("touch 100 200");
    auto r = c->next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first.seqnum, in);
    EXPECT_EQ(r->second, (Bytes{0x70, 100, 0, 200, 0}));  // finger 0 down at 100, 200

    // The host takes a waiting transfer back: the unlink says it was still waiting.
    const uint32_t waiting = c->submit(1, kDirIn, 5);
    const uint32_t unlink = c->unlink(waiting);
    auto u = c->next();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->first.command, kRetUnlink);
    EXPECT_EQ(u->first.seqnum, unlink);
    EXPECT_EQ(u->first.status, kUnlinked);
    // A report while nobody polls is lost, as on a cable.
    command("touch 1 2");
    // Gives the simulator time to handle the touch while no transfer is waiting. If the transfer
    // were queued too early, the report would answer it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c->expectIn(c->submit(1, kDirIn, 5));
    EXPECT_FALSE(c->next(200));
}

TEST_F(UsbipServer, UnplugDetachesAndPlugOffersTheDeviceAgain) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto c = imported();
    command("unplug");
    // Waiting for the close makes sure the unplug has been carried out before the list is asked
    // for.
    EXPECT_TRUE(c->closedByServer());
    EXPECT_TRUE(Client(port_).devices().empty());
    command("plug");
    std::vector<DeviceRecord> list;
    // The device comes back at some point after the command, so each round asks on a fresh
    // connection, for about a second in all.
    for (int i = 0; i < 50 && list.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        list = Client(port_).devices();
    }
    ASSERT_EQ(list.size(), 1u);
    auto again = imported();
    EXPECT_TRUE(exchange(*again, 0, {0xEE, 0, 0, 0, 0}));
}

// A reset makes the controller re-enumerate: the connection ends, and the device is
// offered again after the reset time.
TEST_F(UsbipServer, ResetDetachesUntilTheControllerIsBack) {
    ASSERT_NO_FATAL_FAILURE(start({"--set", "reset_ms=100"}));
    auto c = imported();
    auto first = exchange(*c, 0, {0xFE, 0, 0, 0, 0});
    ASSERT_TRUE(first);
    // The reset takes two steps: the reply to the first 0xFE record is sent back unchanged as the
    // second command. That one is still answered before the connection ends.
    ASSERT_TRUE(exchange(*c, 0, *first));
    EXPECT_TRUE(c->closedByServer());
    std::vector<DeviceRecord> list;
    for (int i = 0; i < 100 && list.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        list = Client(port_).devices();
    }
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(UsbipServer, OutputReportsReachTheController) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto c = imported();
    // Outside a block of the boot loader the controller refuses output data: a stall.
    c->submit(2, kDirOut, 64, {}, Bytes(64, 0x5A));
    auto r = c->next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first.status, kStall);
}

struct UsageCase {
    const char* name;
    // Passed to a shell as part of the command line, so spaces separate the arguments.
    const char* args;
    const char* message;
};

class UsbipUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsbipUsage, WrongCommandLinesAreRefused) {
    // The messages go to standard error, and 2>&1 brings them into r.out with the rest.
    const auto r =
        kvtest::runCommand(kvtest::KvsimProcess::program() + " " + GetParam().args + " 2>&1");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Options, UsbipUsage,
    ::testing::Values(
        UsageCase{"PortWithoutUsbip", "--hid --socket /tmp/x --port 5",
                  "--port and --attach are for --usbip"},
        UsageCase{"AttachWithoutUsbip", "--serial --attach", "--port and --attach are for --usbip"},
        UsageCase{"PortNotANumber", "--usbip --port 12ab", "--port takes a TCP port number"},
        UsageCase{"PortTooLarge", "--usbip --port 70000", "--port takes a TCP port number"},
        UsageCase{"UsbipWithSocket", "--usbip --socket /tmp/x",
                  "--socket is for --hid and --driver"},
        UsageCase{"UhidRefusingOpen", "--uhid --refuse-open busy", "--refuse-open is for --hid"},
        UsageCase{"TwoModes", "--usbip --hid",
                  "choose one of --serial, --hid, --driver, --usbip and --uhid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbipServer, AttachWithoutVhciFailsWithAClearMessage) {
    // Only where the kernel has no vhci-hcd loaded (these build machines; the VM tests
    // attach for real).
    if (::access("/sys/devices/platform/vhci_hcd.0/attach", F_OK) == 0)
        GTEST_SKIP() << "vhci-hcd is loaded here";
    const auto r = kvtest::runCommand(kvtest::KvsimProcess::program() + " --usbip --attach 2>&1");
    // Exit code 1 is a failure while starting up; the wrong command lines above give 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("vhci_hcd.0/attach is not writable (load vhci-hcd, run as root)"),
              std::string::npos)
        << r.out;
}

}  // namespace
