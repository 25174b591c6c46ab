/*
 * Turns the USB/IP structs into big-endian bytes and back one field at a time, so neither the
 * host's byte order nor struct padding reaches the wire. Encoders append to a vector through the
 * put helpers; decoders read fixed offsets from a raw pointer through the get helpers, so field
 * order and offsets must change together. Apart from decodeDevice, the decoders take no length:
 * the caller must already hold the complete header.
 */
#include "usbip_codec.h"

#include <algorithm>
#include <cstring>

namespace kvsim::usbip {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// Fills a field of exactly size bytes: "1-1" in a 32-byte field becomes 3 characters and 29 zeros.
// size must be at least 1, or size - 1 wraps round.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    const size_t n = std::min(text.size(), size - 1);  // always NUL-terminated
    out.insert(out.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(n));
    out.insert(out.end(), size - n, 0);
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t get32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // overflow when shifted by 24.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
std::string getText(const uint8_t* p, size_t size) {
    // The search stops at the field's end, so a text that fills the field without a NUL comes back
    // with all size characters.
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size));
    return std::string(reinterpret_cast<const char*>(p), end ? size_t(end - p) : size);
}

}  // namespace

std::vector<uint8_t> encodeOp(const OpHeader& header) {
    std::vector<uint8_t> out;
    put16(out, header.version);
    put16(out, header.code);
    put32(out, header.status);
    return out;
}

OpHeader decodeOp(const uint8_t* data) {
    return OpHeader{get16(data), get16(data + 2), get32(data + 4)};
}

// The fixed part adds up to 256 + 32 + 3 * 4 + 3 * 2 + 6 = 312 bytes, which must stay equal to
// kDeviceRecordSize.
void appendDevice(std::vector<uint8_t>& out, const DeviceRecord& d, bool withInterfaces) {
    putText(out, d.path, kPathSize);
    putText(out, d.busId, kBusIdSize);
    put32(out, d.busnum);
    put32(out, d.devnum);
    put32(out, d.speed);
    put16(out, d.vendor);
    put16(out, d.product);
    put16(out, d.bcdDevice);
    out.push_back(d.deviceClass);
    out.push_back(d.deviceSubClass);
    out.push_back(d.deviceProtocol);
    out.push_back(d.configurationValue);
    out.push_back(d.configurations);
    // The interface count is written even when the records themselves are left out.
    out.push_back(uint8_t(d.interfaces.size()));
    if (!withInterfaces) return;
    for (const auto& i : d.interfaces) out.insert(out.end(), {i.cls, i.subclass, i.protocol, 0});
}

std::optional<DeviceRecord> decodeDevice(const uint8_t* p, size_t length, bool withInterfaces) {
    if (length < kDeviceRecordSize) return std::nullopt;
    DeviceRecord d;
    d.path = getText(p, kPathSize);
    d.busId = getText(p + kPathSize, kBusIdSize);
    const uint8_t* q = p + kPathSize + kBusIdSize;
    d.busnum = get32(q);
    d.devnum = get32(q + 4);
    d.speed = get32(q + 8);
    d.vendor = get16(q + 12);
    d.product = get16(q + 14);
    d.bcdDevice = get16(q + 16);
    d.deviceClass = q[18];
    d.deviceSubClass = q[19];
    d.deviceProtocol = q[20];
    d.configurationValue = q[21];
    d.configurations = q[22];
    const size_t count = q[23];
    if (!withInterfaces) {
        // Only the count is known here, so the entries stay zeroed and the vector's size carries
        // it.
        d.interfaces.resize(count);
        return d;
    }
    // The count comes from the peer, so the length is checked again before the records are read: 2
    // interfaces need 312 + 2 * 4 = 320 bytes.
    if (length < kDeviceRecordSize + count * kInterfaceRecordSize) return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = p + kDeviceRecordSize + i * kInterfaceRecordSize;
        d.interfaces.push_back({r[0], r[1], r[2]});
    }
    return d;
}

Command decodeCommand(const uint8_t* p) {
    Command c;
    c.command = get32(p);
    c.seqnum = get32(p + 4);
    c.devid = get32(p + 8);
    c.direction = get32(p + 12);
    c.ep = get32(p + 16);
    c.transferFlags = get32(p + 20);
    c.unlinkSeqnum = c.transferFlags;  // the same place in CMD_UNLINK
    // The cast brings back negative values: FF FF FF FF reads as -1, which lets the caller refuse
    // a negative length.
    c.length = static_cast<int32_t>(get32(p + 24));
    c.startFrame = static_cast<int32_t>(get32(p + 28));
    c.packets = static_cast<int32_t>(get32(p + 32));
    c.interval = static_cast<int32_t>(get32(p + 36));
    std::copy(p + 40, p + 48, c.setup.begin());
    return c;
}

std::vector<uint8_t> encodeCommand(const Command& c) {
    std::vector<uint8_t> out;
    for (uint32_t v : {c.command, c.seqnum, c.devid, c.direction, c.ep}) put32(out, v);
    if (c.command == kCmdUnlink) {
        put32(out, c.unlinkSeqnum);
        // Pads the unlink to the common header size: 5 * 4 + 4 + 24 = 48 bytes.
        out.insert(out.end(), 24, 0);
        return out;
    }
    for (uint32_t v : {c.transferFlags, uint32_t(c.length), uint32_t(c.startFrame),
                       uint32_t(c.packets), uint32_t(c.interval)})
        put32(out, v);
    out.insert(out.end(), c.setup.begin(), c.setup.end());
    return out;
}

std::vector<uint8_t> encodeRetSubmit(uint32_t seqnum, int32_t status,
                                     const std::vector<uint8_t>& inData, int32_t outLength) {
    std::vector<uint8_t> out;
    put32(out, kRetSubmit);
    put32(out, seqnum);
    out.insert(out.end(), 12, 0);  // devid, direction, ep
    put32(out, uint32_t(status));
    // Data, when there is any, sets the actual length and outLength is ignored. Eight bytes of IN
    // data give a length of 8 and a 56-byte message; an OUT transfer sends the 48-byte header
    // alone.
    put32(out, uint32_t(inData.empty() ? outLength : int32_t(inData.size())));
    out.insert(out.end(), 20, 0);  // start frame, packets, error count, padding
    out.insert(out.end(), inData.begin(), inData.end());
    return out;
}

std::vector<uint8_t> encodeRetUnlink(uint32_t seqnum, int32_t status) {
    std::vector<uint8_t> out;
    put32(out, kRetUnlink);
    put32(out, seqnum);
    out.insert(out.end(), 12, 0);
    put32(out, uint32_t(status));
    out.insert(out.end(), 24, 0);
    return out;
}

// Status sits at offset 20 in both kinds of return. For an unlink, offset 24 falls in the zero
// padding, so actualLength is 0.
Return decodeReturn(const uint8_t* p) {
    return Return{get32(p), get32(p + 4), static_cast<int32_t>(get32(p + 20)),
                  static_cast<int32_t>(get32(p + 24))};
}

}  // namespace kvsim::usbip
