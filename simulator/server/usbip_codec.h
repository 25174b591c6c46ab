// The USB/IP wire format (all fields big-endian): the operations a client sends before
// importing a device (device list, import) and, once imported, the URB commands and their
// returns. Pure encoding and decoding, no sockets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvsim::usbip {

inline constexpr uint16_t kVersion = 0x0111;
inline constexpr uint16_t kReqDevlist = 0x8005;
inline constexpr uint16_t kRepDevlist = 0x0005;
inline constexpr uint16_t kReqImport = 0x8003;
inline constexpr uint16_t kRepImport = 0x0003;

inline constexpr uint32_t kCmdSubmit = 1;
inline constexpr uint32_t kCmdUnlink = 2;
inline constexpr uint32_t kRetSubmit = 3;
inline constexpr uint32_t kRetUnlink = 4;

inline constexpr uint32_t kDirOut = 0;
inline constexpr uint32_t kDirIn = 1;

inline constexpr size_t kOpHeaderSize = 8;
inline constexpr size_t kUrbHeaderSize = 48;
inline constexpr size_t kBusIdSize = 32;
inline constexpr size_t kPathSize = 256;
inline constexpr size_t kDeviceRecordSize = 312;
inline constexpr size_t kInterfaceRecordSize = 4;

// Kernel status codes a URB or an unlink returns.
inline constexpr int32_t kStall = -32;      // -EPIPE
inline constexpr int32_t kUnlinked = -104;  // -ECONNRESET
inline constexpr int32_t kNoDevice = -19;   // -ENODEV

inline constexpr uint32_t kSpeedFull = 2;

struct OpHeader {
    uint16_t version = kVersion;
    uint16_t code = 0;
    uint32_t status = 0;
};

struct InterfaceClass {
    uint8_t cls = 0, subclass = 0, protocol = 0;
};

// One exported device as the device list and the import reply describe it.
struct DeviceRecord {
    std::string path;
    std::string busId;
    uint32_t busnum = 0, devnum = 0, speed = kSpeedFull;
    uint16_t vendor = 0, product = 0, bcdDevice = 0;
    uint8_t deviceClass = 0, deviceSubClass = 0, deviceProtocol = 0;
    uint8_t configurationValue = 1, configurations = 1;
    std::vector<InterfaceClass> interfaces;
};

// CMD_SUBMIT / CMD_UNLINK as received (for an unlink, unlinkSeqnum holds the seqnum of
// the URB to take back).
struct Command {
    uint32_t command = 0, seqnum = 0, devid = 0, direction = 0, ep = 0;
    uint32_t transferFlags = 0;
    int32_t length = 0, startFrame = 0, packets = 0, interval = 0;
    std::array<uint8_t, 8> setup{};
    uint32_t unlinkSeqnum = 0;
};

// RET_SUBMIT / RET_UNLINK as a client reads them.
struct Return {
    uint32_t command = 0, seqnum = 0;
    int32_t status = 0, actualLength = 0;
};

std::vector<uint8_t> encodeOp(const OpHeader& header);
OpHeader decodeOp(const uint8_t* data);

// The 312-byte device record, followed by the interface records when withInterfaces.
void appendDevice(std::vector<uint8_t>& out, const DeviceRecord& device, bool withInterfaces);
// The record back (interfaces only when withInterfaces, after the 312 bytes); nullopt when
// the bytes are too few.
std::optional<DeviceRecord> decodeDevice(const uint8_t* data, size_t length, bool withInterfaces);

// A 48-byte command header.
Command decodeCommand(const uint8_t* data);
std::vector<uint8_t> encodeCommand(const Command& command);

// RET_SUBMIT with the data of an IN transfer (empty for OUT, whose actual length is given).
std::vector<uint8_t> encodeRetSubmit(uint32_t seqnum, int32_t status,
                                     const std::vector<uint8_t>& inData, int32_t outLength);
std::vector<uint8_t> encodeRetUnlink(uint32_t seqnum, int32_t status);
Return decodeReturn(const uint8_t* data);

}  // namespace kvsim::usbip
