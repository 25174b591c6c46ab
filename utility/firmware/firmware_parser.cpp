/*
 * Turns a firmware stream into checked images. Both parsers read through Source, which knows the
 * file's length, work out from the header fields where the data lies, and leave copying and
 * verifying it to readData. In a combined file the master's data size fixes where the slave header
 * starts, so both headers are read and matched before any data is loaded. The first fault ends the
 * parse, and done() hands it to the caller's optional pointer.
 */
#include "firmware/firmware_parser.h"

#include <cctype>
#include <cstdio>

#include "common/bytes.h"

namespace kv::firmware {
namespace {

constexpr size_t kHeaderSize = 16;

using bytes::le16;
using bytes::le32;
uint8_t sum8(const uint8_t* p, size_t n) {
    return bytes::sum<uint8_t>(p, n);
}

// Random access to the stream with its length known up front, so that no read is ever
// attempted (or buffer sized) beyond the end of the file.
class Source {
  public:
    explicit Source(std::istream& in) : in_(in) {
        in_.seekg(0, std::ios::end);
        const auto end = in_.tellg();
        // A stream that cannot tell its end counts as empty, so reads of one byte or more fail.
        length_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
    uint64_t length() const { return length_; }
    // The subtraction runs only once pos is known to be within the length, so it cannot wrap, as
    // pos + n could.
    bool holds(uint64_t pos, uint64_t n) const { return pos <= length_ && n <= length_ - pos; }
    bool read(uint64_t pos, void* out, size_t n) {
        if (!holds(pos, n)) return false;
        // An error state left by an earlier read would make this one fail too.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(pos));
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<size_t>(in_.gcount()) == n;
    }

  private:
    std::istream& in_;
    uint64_t length_ = 0;
};

// The image header, the extended header and the optional block length of one image.
struct Header {
    FirmwareImage image;
    bool optionalBlock = false;
    uint16_t optionalLength = 0;
};

// Tries the same two bytes in both orders. 0x17 0x70 gives 6000 high byte first, a Lyra image;
// 0xAC 0x8D matches neither number and is then read as 0x8DAC, a slave with bit 15 kept.
void decodeProduct(const uint8_t* h, FirmwareImage& image) {
    const uint16_t be = static_cast<uint16_t>(h[4] << 8 | h[5]);
    const uint16_t le = le16(h + 4);
    if (be == 6000 || be == 6005) {
        image.product = be;
        image.kind = ImageKind::Lyra;
    } else {
        image.product = le;
        image.kind = le / 1000 == 6     ? ImageKind::Lyra
                     : (le & kSlaveBit) ? ImageKind::Slave
                                        : ImageKind::Master;
    }
    image.subType = image.kind == ImageKind::Lyra ? 0 : h[7];
}

using Fault = FirmwareFault;

Fault parseHeader(Source& src, uint64_t pos, Prompts& prompts, Header& out) {
    uint8_t h[kHeaderSize];
    // Position 0 is the file's first header; any other position belongs to a second image that the
    // first one announced.
    if (!src.read(pos, h, sizeof h)) return pos == 0 ? Fault::NotFirmware : Fault::Truncated;
    static const char kMagic[] = "KVFF";
    // Letter case is ignored, so "kvff" passes as well.
    for (int i = 0; i < 4; ++i)
        if (std::toupper(h[i]) != kMagic[i]) return Fault::NotFirmware;
    const uint8_t headVersion = h[14];
    const uint8_t sum = sum8(h, 15);
    // Older headers store the complemented sum, newer ones the plain sum.
    const uint8_t expected = headVersion < 16 ? static_cast<uint8_t>(~sum) : sum;
    if (h[15] != expected) return Fault::HeaderChecksum;

    // Comes after the checksum test, so a header that fails it never raises the question.
    if (headVersion > kNewestHeadVersion) {
        char text[128];
        std::snprintf(text, sizeof text, kHeadVersionQuestion, kNewestHeadVersion);
        if (!prompts.askYesNo(text, kWarningCaption)) return Fault::HeadVersionDeclined;
    }

    FirmwareImage& image = out.image;
    decodeProduct(h, image);
    image.versionMajor = h[6];
    image.dataSize = le32(h + 8);
    image.versionMinor = h[12];
    image.variant = h[13];
    image.headVersion = headVersion;

    if (headVersion >= 16) {
        uint8_t x[kHeaderSize];
        if (!src.read(pos + kHeaderSize, x, sizeof x)) return Fault::Truncated;
        // Covers all 16 bytes of the first header and 15 of this one: sums 0x40 and 0x10 require
        // 0xAF. The cast matters because the complement is computed as a negative int, which no
        // byte would equal.
        if (x[15] != static_cast<uint8_t>(~(sum8(h, 16) + sum8(x, 15))))
            return Fault::ExtendedChecksum;
        image.flags = le16(x);
        image.buildNumber = le16(x + 2);
        // Bit 0 is the only flag handled, so a value above 1 has some other bit set.
        if (image.flags > 1) {
            prompts.showMessage(kHeaderFlagMessage, kWarningCaption, PromptIcon::Error);
            return Fault::UnsupportedFlags;
        }
        if (image.flags & 1) {
            uint8_t n[2];
            if (!src.read(pos + 2 * kHeaderSize, n, sizeof n)) return Fault::Truncated;
            out.optionalBlock = true;
            out.optionalLength = le16(n);
        }
    }
    // The name is made from the fields set above, so this has to come after them.
    image.name = imageName(image);
    return Fault::None;
}

// Offset of the data from the start of the image.
uint64_t dataOffset(const Header& h) {
    if (h.image.headVersion < 16) return 16;
    if (!h.optionalBlock) return 32;
    // An optional length of 100 puts the data at 136.
    return 36 + static_cast<uint64_t>(h.optionalLength);
}

// Reads the data at start and checks it against the checksum stored at checksumPos.
// The data must end at or before the checksum: a size beyond the file is refused before
// any buffer is allocated.
Fault readData(Source& src, uint64_t start, uint64_t checksumPos, FirmwareImage& image) {
    // start is compared first, so the subtraction cannot wrap. With start 32 and the checksum at
    // 1000, up to 968 bytes pass; a smaller size leaves a gap that is not read.
    if (!src.holds(checksumPos, 4) || start > checksumPos || image.dataSize > checksumPos - start)
        return Fault::Truncated;
    if (image.dataSize > kMaxImageBytes) return Fault::TooLarge;
    uint8_t stored[4];
    if (!src.read(checksumPos, stored, sizeof stored)) return Fault::Truncated;
    image.data.resize(image.dataSize);
    if (!src.read(start, image.data.data(), image.data.size())) return Fault::Truncated;
    // The sum wraps at 32 bits. Bytes 1, 2 and 3 add up to 6 and need a stored value of
    // 0xFFFFFFF9.
    uint32_t sum = 0;
    for (uint8_t b : image.data) sum += b;
    return static_cast<uint32_t>(~sum) == le32(stored) ? Fault::None : Fault::DataChecksum;
}

bool done(Fault f, FirmwareFault* out) {
    if (out) *out = f;
    return f == Fault::None;
}

}  // namespace

const char* faultText(FirmwareFault fault) {
    switch (fault) {
        case Fault::None:
            return "valid";
        case Fault::NotOpened:
            return "the file cannot be opened";
        case Fault::NotFirmware:
            return "not a firmware file";
        case Fault::HeaderChecksum:
            return "image header checksum wrong";
        case Fault::HeadVersionDeclined:
            return "head version not accepted";
        case Fault::ExtendedChecksum:
            return "extended header checksum wrong";
        case Fault::UnsupportedFlags:
            return "unsupported header flags";
        case Fault::Truncated:
            return "the file is shorter than its headers announce";
        case Fault::NotAPair:
            return "the second image is not the slave of the first";
        case Fault::DataChecksum:
            return "data checksum wrong";
        case Fault::NoData:
            return "an image holds no data";
        case Fault::TooLarge:
            return "an image is larger than any controller's flash holds (4 MiB)";
    }
    return "unknown";
}

bool parseProgrammingFile(std::istream& in, Prompts& prompts, FirmwareImage& image,
                          FirmwareFault* fault) {
    Source src(in);
    Header h;
    if (const Fault f = parseHeader(src, 0, prompts, h); f != Fault::None) return done(f, fault);
    // A programming file with an empty optional block has its data right after the
    // extended header.
    const uint64_t start = h.optionalBlock && h.optionalLength == 0 ? 32 : dataOffset(h);
    image = std::move(h.image);
    // In a shorter file the unsigned subtraction below would wrap.
    if (src.length() < 4) return done(Fault::Truncated, fault);
    return done(readData(src, start, src.length() - 4, image), fault);
}

bool parseCombinedFile(std::istream& in, Prompts& prompts, FirmwareImage& master,
                       FirmwareImage& slave, FirmwareFault* fault) {
    Source src(in);
    Header m;
    if (const Fault f = parseHeader(src, 0, prompts, m); f != Fault::None) return done(f, fault);
    const uint64_t masterStart = dataOffset(m);
    // With data at 32 and 1000 bytes of it, the checksum lies at 1032 and the slave header at
    // 1036. The sum is 64 bits wide, so a huge dataSize leads past the end of the file, where the
    // header read fails.
    const uint64_t slavePos = masterStart + m.image.dataSize + 4;
    master = std::move(m.image);

    Header s;
    if (const Fault f = parseHeader(src, slavePos, prompts, s); f != Fault::None)
        return done(f, fault);
    const uint64_t slaveStart = slavePos + dataOffset(s);
    slave = std::move(s.image);

    // Master 3500 needs slave 36268. The addition is done in int, so a first image that already
    // has bit 15 set matches nothing.
    if (slave.product != master.product + kSlaveBit || slave.subType != master.subType)
        return done(Fault::NotAPair, fault);
    if (src.length() < 4) return done(Fault::Truncated, fault);
    // The master's checksum sits just before the slave header, the slave's in the last four bytes
    // of the file.
    Fault f = readData(src, masterStart, slavePos - 4, master);
    if (f == Fault::None) f = readData(src, slaveStart, src.length() - 4, slave);
    return done(f, fault);
}

}  // namespace kv::firmware
