/*
 * Checks the text imageName() gives for a firmware image. Each table row is copied into a fresh
 * FirmwareImage and the result is compared with the exact string expected. No file is read, so a
 * failure here points to the naming rules and not to the parser.
 */
#include <gtest/gtest.h>

#include "firmware/firmware_image.h"

namespace kv::firmware {
namespace {

struct NameCase {
    uint16_t product;
    ImageKind kind;
    uint8_t subType, variant, major, minor, headVersion;
    uint16_t build;
    const char* name;
};

class ImageNameText : public ::testing::TestWithParam<NameCase> {};

TEST_P(ImageNameText, FollowsTheVersionRules) {
    const auto& c = GetParam();
    FirmwareImage image;
    image.product = c.product;
    image.kind = c.kind;
    image.subType = c.subType;
    image.variant = c.variant;
    image.versionMajor = c.major;
    image.versionMinor = c.minor;
    image.headVersion = c.headVersion;
    image.buildNumber = c.build;
    EXPECT_EQ(imageName(image), c.name);
}

constexpr auto M = ImageKind::Master;
constexpr auto S = ImageKind::Slave;
constexpr auto L = ImageKind::Lyra;

// Sub type 1 adds A and 2 adds B. Variants 5 and 199 give D05 and D199; 200 and 249 give A01 and
// A50 (less 199); 250 gives T and 253 gives T3 (less 250). Product 350 is padded to 0350, and a
// slave adds S without showing bit 15. A build number of 0 is left out. Head version 2 reduces the
// name to the product, while 3 already gives the full form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageNameText,
    ::testing::Values(NameCase{3500, M, 1, 5, 1, 2, 16, 7, "3500A.D05.1.2.7"},
                      NameCase{0x8000 | 3500, S, 1, 5, 1, 2, 16, 7, "3500AS.D05.1.2.7"},
                      NameCase{3500, M, 0, 0, 1, 2, 16, 0, "3500.1.2"},
                      NameCase{350, M, 2, 199, 3, 14, 15, 0, "0350B.D199.3.14"},
                      NameCase{3500, M, 1, 200, 1, 0, 16, 0, "3500A.A01.1.0"},
                      NameCase{3500, M, 1, 249, 1, 0, 16, 0, "3500A.A50.1.0"},
                      NameCase{3500, M, 1, 250, 1, 0, 16, 12, "3500A.T.1.0.12"},
                      NameCase{3500, M, 1, 253, 1, 0, 16, 0, "3500A.T3.1.0"},
                      NameCase{6000, L, 0, 1, 2, 3, 16, 0, "6000.D01.2.3"},
                      NameCase{3500, M, 1, 5, 1, 2, 2, 7, "3500"},
                      NameCase{0x8000 | 3500, S, 1, 5, 1, 2, 2, 7, "3500S"},
                      NameCase{3500, M, 1, 5, 1, 2, 3, 0, "3500A.D05.1.2"}));

}  // namespace
}  // namespace kv::firmware
