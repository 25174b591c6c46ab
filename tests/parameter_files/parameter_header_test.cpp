/*
 * Checks the two functions that work on the 16 header bytes alone: the verdict on a header and the
 * version text made from it. The tests start from one example header, change a few of its first 14
 * bytes and let a helper add the checksum, so that just the intended fault remains. The verdicts
 * are 255 for good, 0 for a wrong magic, 1 for a wrong checksum and 2 for a higher format version.
 */
#include <gtest/gtest.h>

#include "parameters/parameter_file.h"

namespace kv::params {
namespace {

// Completes 14 bytes to a whole header. A checksumDelta other than 0 spoils the checksum on
// purpose.
ParameterFileHeader header(std::array<uint8_t, 14> first, int checksumDelta = 0) {
    ParameterFileHeader h{};
    std::copy(first.begin(), first.end(), h.begin());
    uint16_t sum = 0;
    for (int i = 0; i < 14; ++i) sum = static_cast<uint16_t>(sum + h[i]);
    // The bytes of kExample add up to 532, or 0x0214. The complement is 0xFDEB, stored as 0xEB
    // 0xFD.
    const uint16_t checksum = static_cast<uint16_t>(~sum + checksumDelta);
    h[14] = static_cast<uint8_t>(checksum);
    h[15] = static_cast<uint8_t>(checksum >> 8);
    return h;
}

constexpr std::array<uint8_t, 14> kExample = {'K',  'V',  'P',  'F',  0xAC, 0x0D, 0x01,
                                              0x05, 0x02, 0x03, 0x04, 0x00, 0x01, 20};

// Format versions 0 and 1 pass; from 2 on the verdict is 2. The deltas 1 and 0x100 spoil the low
// and the high checksum byte separately.
TEST(CheckParameterFileHeader, Verdicts) {
    EXPECT_EQ(CheckParameterFileHeader(header(kExample)), 255);
    auto v = kExample;
    v[12] = 0;
    EXPECT_EQ(CheckParameterFileHeader(header(v)), 255);
    v[12] = 2;
    EXPECT_EQ(CheckParameterFileHeader(header(v)), 2);
    v[12] = 255;
    EXPECT_EQ(CheckParameterFileHeader(header(v)), 2);
    EXPECT_EQ(CheckParameterFileHeader(header(kExample, 1)), 1);
    EXPECT_EQ(CheckParameterFileHeader(header(kExample, 0x100)), 1);
    auto m = kExample;
    m[3] = 'X';
    EXPECT_EQ(CheckParameterFileHeader(header(m)), 0);
    m = kExample;
    m[0] = 'k';  // the magic is compared byte for byte
    EXPECT_EQ(CheckParameterFileHeader(header(m)), 0);
    EXPECT_EQ(CheckParameterFileHeader(header(m, 5)), 0);  // magic first
}

TEST(ParameterFileVersionText, ExampleHeader) {
    EXPECT_EQ(ParameterFileVersionText(header(kExample)), "3500A.D05.2.3.4");
}

// Zero letter and variant bytes leave no text. The product is padded to four digits, so 12 prints
// as 0012. Variant 199 still prints as D199, 200 starts again at A01, 250 is a bare T and 255 is
// T5. The build is two bytes, low first: 0x10 0x01 gives 272.
TEST(ParameterFileVersionText, LetterVariantAndBuild) {
    struct Case {
        std::array<uint8_t, 8> identity;
        const char* text;
    };
    for (const auto& c : {
             Case{{0xAC, 0x0D, 0, 0, 2, 3, 4, 0}, "3500.2.3.4"},
             Case{{0x0C, 0x00, 2, 200, 1, 0, 0x10, 0x01}, "0012B.A01.1.0.272"},
             Case{{0xAC, 0x0D, 1, 250, 1, 2, 0, 0}, "3500A.T.1.2.0"},
             Case{{0xAC, 0x0D, 1, 255, 1, 2, 0, 0}, "3500A.T5.1.2.0"},
             Case{{0xFF, 0xFF, 3, 199, 255, 255, 0xFF, 0xFF}, "65535C.D199.255.255.65535"},
         }) {
        auto h = kExample;
        // Only bytes 4 to 11 are replaced, and header() then computes the checksum for the new
        // identity.
        std::copy(c.identity.begin(), c.identity.end(), h.begin() + 4);
        EXPECT_EQ(ParameterFileVersionText(header(h)), c.text);
    }
}

}  // namespace
}  // namespace kv::params
