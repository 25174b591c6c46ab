// Firmware files built byte by byte, parsed from memory.
#include "firmware/firmware_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "common/testing/scripted_prompts.h"
#include "firmware/testing/firmware_file_builder.h"

namespace kv::firmware {
namespace {

using testing::ImageSpec;

// The iterator pair keeps zero bytes, which a C string would end at. The stream owns its copy, so
// the vector may be a temporary.
std::istringstream stream(const std::vector<uint8_t>& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

// The tests compare this text exactly, so a change to the parser's wording has to be made here
// too.
const char* const kQuestion =
    "This AP is only support Head Version under 16. Do you want to continue?";

struct ProgrammingCase {
    const char* name;
    // Edits a specification that is valid as it stands, so a row names just the one thing that
    // differs.
    std::function<void(ImageSpec&)> change;
    FirmwareFault fault;
    // Replies to the yes/no questions, in the order they are asked. A row that leaves out both
    // lists also checks that the parser shows nothing.
    std::deque<bool> answers = {};
    std::vector<std::string> shown = {};  // texts of the questions and messages, in order
};

class ProgrammingFile : public ::testing::TestWithParam<ProgrammingCase> {};

TEST_P(ProgrammingFile, AcceptsOrRejects) {
    const auto& c = GetParam();
    ImageSpec spec;
    c.change(spec);
    kv::testing::ScriptedPrompts prompts;
    prompts.answers = c.answers;
    auto in = stream(testing::programmingFile(spec));
    FirmwareImage image;
    // Starts with a value that no row expects, so the parser has to write the fault on success as
    // well, where it must become None.
    FirmwareFault fault = FirmwareFault::NotOpened;
    // The return value and the fault must agree: true goes with None and false with any other
    // fault.
    EXPECT_EQ(parseProgrammingFile(in, prompts, image, &fault), c.fault == FirmwareFault::None);
    EXPECT_EQ(fault, c.fault) << faultText(fault);
    // Just the texts are compared here; captions and icons are checked by separate tests further
    // down.
    std::vector<std::string> shown;
    for (const auto& s : prompts.shown) shown.push_back(s.text);
    EXPECT_EQ(shown, c.shown);
    if (c.fault == FirmwareFault::None) {
        // The bytes are compared for accepted files alone, as a rejected one promises nothing
        // about the image.
        EXPECT_EQ(image.data, spec.data);
    }
}

// Head version 15 and 16 files are accepted silently, while 17 depends on the answer to a
// question. A size field one byte above the real data is already Truncated, and 0xFFFFFFF0 must
// end the same way and not wrap round. Data of exactly kMaxImageBytes pass, one byte more is
// TooLarge, and no data at all is a valid image.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgrammingFile,
    ::testing::Values(
        ProgrammingCase{"HeadVersion16", [](ImageSpec&) {}, FirmwareFault::None},
        ProgrammingCase{"LowerCaseMagic", [](ImageSpec& s) { s.magic = "kvff"; },
                        FirmwareFault::None},
        ProgrammingCase{"MixedCaseMagic", [](ImageSpec& s) { s.magic = "KvfF"; },
                        FirmwareFault::None},
        ProgrammingCase{"OtherMagic", [](ImageSpec& s) { s.magic = "KVPF"; },
                        FirmwareFault::NotFirmware},
        ProgrammingCase{"HeadVersion15", [](ImageSpec& s) { s.headVersion = 15; },
                        FirmwareFault::None},
        ProgrammingCase{"HeadVersion15PlainChecksum",
                        [](ImageSpec& s) {
                            s.headVersion = 15;
                            // Version 15 needs the complemented header checksum and version 16 the
                            // plain one. Left unset, the builder picks the form that fits the
                            // version; setting it forces the wrong form, here and in the next row.
                            s.complementHeaderChecksum = false;
                        },
                        FirmwareFault::HeaderChecksum},
        ProgrammingCase{"HeadVersion16ComplementedChecksum",
                        [](ImageSpec& s) { s.complementHeaderChecksum = true; },
                        FirmwareFault::HeaderChecksum},
        ProgrammingCase{"HeaderChecksumOff", [](ImageSpec& s) { s.headerChecksumDelta = 1; },
                        FirmwareFault::HeaderChecksum},
        ProgrammingCase{"HeadVersion17Yes",
                        [](ImageSpec& s) { s.headVersion = 17; },
                        FirmwareFault::None,
                        {true},
                        {kQuestion}},
        ProgrammingCase{"HeadVersion17No",
                        [](ImageSpec& s) { s.headVersion = 17; },
                        FirmwareFault::HeadVersionDeclined,
                        {false},
                        {kQuestion}},
        ProgrammingCase{"ExtendedChecksumOff", [](ImageSpec& s) { s.extendedChecksumDelta = 1; },
                        FirmwareFault::ExtendedChecksum},
        ProgrammingCase{"Flags2",
                        [](ImageSpec& s) { s.flags = 2; },
                        FirmwareFault::UnsupportedFlags,
                        {},
                        {"This AP cannot support KVF header flag."}},
        ProgrammingCase{"Flags3",
                        [](ImageSpec& s) { s.flags = 3; },
                        FirmwareFault::UnsupportedFlags,
                        {},
                        {"This AP cannot support KVF header flag."}},
        ProgrammingCase{"OptionalBlock",
                        [](ImageSpec& s) {
                            // With flag 1 the parser has to step over the block: its five bytes
                            // must not turn up in image.data.
                            s.flags = 1;
                            s.optionalBlock = {1, 2, 3, 4, 5};
                        },
                        FirmwareFault::None},
        // An empty block: the data follows the extended header directly.
        ProgrammingCase{"EmptyOptionalBlock",
                        [](ImageSpec& s) {
                            s.flags = 1;
                            // The leading zeros belong to the data. All five bytes must come back,
                            // so the parser may not swallow the first two as part of a block.
                            s.data = {0, 0, 9, 8, 7};
                        },
                        FirmwareFault::None},
        ProgrammingCase{"DataChecksumOff", [](ImageSpec& s) { s.dataChecksumDelta = 1; },
                        FirmwareFault::DataChecksum},
        ProgrammingCase{"OneDataByteMore",
                        [](ImageSpec& s) { s.sizeField = uint32_t(s.data.size() + 1); },
                        FirmwareFault::Truncated},
        ProgrammingCase{"SizeBeyondFile", [](ImageSpec& s) { s.sizeField = 0xFFFFFFF0u; },
                        FirmwareFault::Truncated},
        ProgrammingCase{"EmptyData", [](ImageSpec& s) { s.data.clear(); }, FirmwareFault::None},
        ProgrammingCase{"AsLargeAsAnyFlash",
                        [](ImageSpec& s) { s.data.assign(kMaxImageBytes, 0x5A); },
                        FirmwareFault::None},
        ProgrammingCase{"LargerThanAnyFlash",
                        [](ImageSpec& s) { s.data.assign(kMaxImageBytes + 1, 0x5A); },
                        FirmwareFault::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows each header value into the record and from there into the name.
TEST(ProgrammingFileContent, FillsTheRecordFromTheHeaders) {
    ImageSpec spec;
    spec.product = 3500;
    spec.subType = 1;
    spec.versionMajor = 1;
    spec.versionMinor = 2;
    spec.variant = 5;
    spec.buildNumber = 7;
    spec.flags = 1;
    // If the block were not skipped, these two bytes would shift the data and the last comparison
    // would fail.
    spec.optionalBlock = {0xEE, 0xEE};
    kv::testing::ScriptedPrompts prompts;
    auto in = stream(testing::programmingFile(spec));
    FirmwareImage image;
    // The fault argument can be left out by callers that need no more than success or failure.
    ASSERT_TRUE(parseProgrammingFile(in, prompts, image));
    EXPECT_EQ(image.product, 3500);
    EXPECT_EQ(image.kind, ImageKind::Master);
    EXPECT_EQ(image.subType, 1);
    EXPECT_EQ(image.versionMajor, 1);
    EXPECT_EQ(image.versionMinor, 2);
    EXPECT_EQ(image.variant, 5);
    // The test never sets the head version: 16 is the builder's default.
    EXPECT_EQ(image.headVersion, 16);
    EXPECT_EQ(image.flags, 1);
    EXPECT_EQ(image.buildNumber, 7);
    EXPECT_EQ(image.dataSize, spec.data.size());
    // The parser fills in the name itself: 3500, A for sub type 1, D05 for variant 5, version 1.2
    // and build 7.
    EXPECT_EQ(image.name, "3500A.D05.1.2.7");
    EXPECT_EQ(image.data, spec.data);
}

TEST(ProgrammingFileContent, OldHeaderHasNoFlagsOrBuild) {
    // Bytes after the 16-byte header are data even when they look like an extended header.
    ImageSpec spec;
    // Fifteen is the version without an extended header, so the data start right after the first
    // 16 bytes.
    spec.headVersion = 15;
    spec.data = {0x01, 0x00, 0x07, 0x00};
    kv::testing::ScriptedPrompts prompts;
    auto in = stream(testing::programmingFile(spec));
    FirmwareImage image;
    ASSERT_TRUE(parseProgrammingFile(in, prompts, image));
    // Both stay 0 because the file has no place for them; neither may be picked up from the data.
    EXPECT_EQ(image.flags, 0);
    EXPECT_EQ(image.buildNumber, 0);
    // Without a build number the name ends at the minor version.
    EXPECT_EQ(image.name, "3500A.D05.1.2");
    EXPECT_EQ(image.data, spec.data);
}

struct ProductCase {
    // The two product bytes in file order, so a row can state either byte order directly.
    std::array<uint8_t, 2> bytes;
    uint8_t subType;
    uint16_t product;
    ImageKind kind;
    // Differs from subType for Lyra images, whose stored sub type is 0 whatever the file holds.
    uint8_t storedSubType;
};

class ProductNumber : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductNumber, DecidesKindAndSubType) {
    const auto& c = GetParam();
    ImageSpec spec;
    // The raw bytes stand in for the product number, which could not express the big-endian rows.
    spec.productBytes = c.bytes;
    spec.subType = c.subType;
    kv::testing::ScriptedPrompts prompts;
    auto in = stream(testing::programmingFile(spec));
    FirmwareImage image;
    ASSERT_TRUE(parseProgrammingFile(in, prompts, image));
    EXPECT_EQ(image.product, c.product);
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_EQ(image.subType, c.storedSubType);
}

// Little-endian is the normal order: 0xAC 0x0D is 0x0DAC, or 3500, and 0xAC 0x8D sets bit 15 and
// makes it a slave. The big-endian reading matters for Lyra: 0x17 0x75 becomes 0x1775, or 6005.
// The numbers 5999 (0x176F) and 7000 (0x1B58) lie outside the Lyra range on either side, so they
// remain masters and keep their sub type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductNumber,
    ::testing::Values(
        // 0x17 0x70 read big-endian is 6000: a Lyra image whatever byte 7 holds.
        ProductCase{{0x17, 0x70}, 3, 6000, ImageKind::Lyra, 0},
        ProductCase{{0x17, 0x75}, 2, 6005, ImageKind::Lyra, 0},
        ProductCase{{0x71, 0x17}, 2, 0x1771, ImageKind::Lyra, 0},  // 6001 little-endian
        ProductCase{{0xAC, 0x0D}, 1, 3500, ImageKind::Master, 1},
        ProductCase{{0xAC, 0x8D}, 1, 0x8DAC, ImageKind::Slave, 1},
        ProductCase{{0x6F, 0x17}, 2, 5999, ImageKind::Master, 2},
        ProductCase{{0x58, 0x1B}, 2, 7000, ImageKind::Master, 2}));

// ---- combined files ---------------------------------------------------------------------

struct CombinedCase {
    const char* name;
    // Runs after the slave has been derived, so a change to the master does not reach the slave.
    // That is how MixedHeadVersions gets 15 beside 16.
    std::function<void(ImageSpec& master, ImageSpec& slave)> change;
    FirmwareFault fault;
};

class CombinedFile : public ::testing::TestWithParam<CombinedCase> {};

TEST_P(CombinedFile, AcceptsOrRejects) {
    const auto& c = GetParam();
    ImageSpec master;
    // Six bytes here and three in the slave: images that were swapped or cut at the wrong place
    // would not compare equal.
    master.data = {1, 2, 3, 4, 5, 6};
    // Gives a slave that matches the master, so the unchanged row is a valid pair.
    ImageSpec slave = testing::slaveOf(master);
    slave.data = {9, 8, 7};
    c.change(master, slave);
    kv::testing::ScriptedPrompts prompts;
    // Enough for one question per image, which the version 17 row needs. This test does not check
    // whether they were used; the question count has its own test below.
    prompts.answers = {true, true};
    auto in = stream(testing::combinedFile(master, slave));
    FirmwareImage m, s;
    FirmwareFault fault = FirmwareFault::NotOpened;
    // An assertion, so that a wrong result ends the test before images from a failed parse are
    // compared.
    ASSERT_EQ(parseCombinedFile(in, prompts, m, s, &fault), c.fault == FirmwareFault::None);
    EXPECT_EQ(fault, c.fault) << faultText(fault);
    if (c.fault != FirmwareFault::None) return;
    EXPECT_EQ(m.data, master.data);
    EXPECT_EQ(s.data, slave.data);
    EXPECT_EQ(m.kind, ImageKind::Master);
    EXPECT_EQ(s.kind, ImageKind::Slave);
}

// A pair needs the same product number, with bit 15 set in the slave, and the same sub type.
// Master 3500 goes with 0x8000 | 3500; plain 3500 or 0x8000 | 3501 is NotAPair. Most faults are
// tried on one image while the other stays valid, so both halves are shown to be checked. The
// slave's checksum offset of 0x100 leaves the low byte right, so comparing that byte alone would
// miss it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombinedFile,
    ::testing::Values(
        CombinedCase{"HeadVersion16", [](ImageSpec&, ImageSpec&) {}, FirmwareFault::None},
        CombinedCase{"HeadVersion15",
                     [](ImageSpec& m, ImageSpec& s) { m.headVersion = s.headVersion = 15; },
                     FirmwareFault::None},
        CombinedCase{"MixedHeadVersions", [](ImageSpec& m, ImageSpec&) { m.headVersion = 15; },
                     FirmwareFault::None},
        CombinedCase{"HeadVersion17BothAsked",
                     [](ImageSpec& m, ImageSpec& s) { m.headVersion = s.headVersion = 17; },
                     FirmwareFault::None},
        CombinedCase{"OptionalBlocks",
                     [](ImageSpec& m, ImageSpec& s) {
                         m.flags = s.flags = 1;
                         // The blocks differ in length, three bytes against one, so each image has
                         // to be stepped over by its own length.
                         m.optionalBlock = {0xA1, 0xA2, 0xA3};
                         s.optionalBlock = {0xB1};
                     },
                     FirmwareFault::None},
        // Unlike a programming file, an empty block still takes its four bytes.
        CombinedCase{"EmptyOptionalBlocks",
                     [](ImageSpec& m, ImageSpec& s) { m.flags = s.flags = 1; },
                     FirmwareFault::None},
        CombinedCase{"SlaveWithoutBit15", [](ImageSpec& m, ImageSpec& s) { s.product = m.product; },
                     FirmwareFault::NotAPair},
        CombinedCase{"SlaveOfAnotherProduct",
                     [](ImageSpec&, ImageSpec& s) { s.product = 0x8000 | 3501; },
                     FirmwareFault::NotAPair},
        CombinedCase{"SlaveWithAnotherSubType", [](ImageSpec&, ImageSpec& s) { s.subType = 2; },
                     FirmwareFault::NotAPair},
        CombinedCase{"MasterDataChecksumOff",
                     [](ImageSpec& m, ImageSpec&) { m.dataChecksumDelta = 1; },
                     FirmwareFault::DataChecksum},
        CombinedCase{"SlaveDataChecksumOff",
                     [](ImageSpec&, ImageSpec& s) { s.dataChecksumDelta = 0x100; },
                     FirmwareFault::DataChecksum},
        CombinedCase{"SlaveHeaderChecksumOff",
                     [](ImageSpec&, ImageSpec& s) { s.headerChecksumDelta = 1; },
                     FirmwareFault::HeaderChecksum},
        CombinedCase{"SlaveFlags2", [](ImageSpec&, ImageSpec& s) { s.flags = 2; },
                     FirmwareFault::UnsupportedFlags},
        CombinedCase{"MasterSizeBeyondFile",
                     [](ImageSpec& m, ImageSpec&) { m.sizeField = 0x7FFFFFFFu; },
                     FirmwareFault::Truncated},
        CombinedCase{"SlaveSizeBeyondFile",
                     [](ImageSpec&, ImageSpec& s) { s.sizeField = 0xFFFFFFFFu; },
                     FirmwareFault::Truncated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CombinedFileContent, NamesBothImages) {
    ImageSpec master;
    kv::testing::ScriptedPrompts prompts;
    auto in = stream(testing::combinedFile(master, testing::slaveOf(master)));
    FirmwareImage m, s;
    ASSERT_TRUE(parseCombinedFile(in, prompts, m, s));
    EXPECT_EQ(m.name, "3500A.D05.1.2.7");
    EXPECT_EQ(s.name, "3500AS.D05.1.2.7");
    // The stored number keeps bit 15, although the name shows it as the letter S.
    EXPECT_EQ(s.product, 0x8000 + 3500);
    // Head version 16 is fully supported, so a good pair loads without any question.
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(CombinedFileContent, HeadVersion17AskedForEachImageAndNoStops) {
    ImageSpec master;
    master.headVersion = 17;
    kv::testing::ScriptedPrompts prompts;
    // The first yes covers one image and does not carry over to the other; the no to the second
    // question rejects the whole file.
    prompts.answers = {true, false};
    auto in = stream(testing::combinedFile(master, testing::slaveOf(master)));
    FirmwareImage m, s;
    EXPECT_FALSE(parseCombinedFile(in, prompts, m, s));
    // Must hold before shown[1] is read, and proves that the second image was asked about
    // separately.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, kQuestion);
    EXPECT_EQ(prompts.shown[1].caption, "Warning");
    EXPECT_TRUE(prompts.shown[1].question);
}

TEST(FlagMessage, IsAWarningWithTheErrorIcon) {
    ImageSpec spec;
    // Flags of 2 are refused outright: the user gets a message and has no choice to continue.
    spec.flags = 2;
    kv::testing::ScriptedPrompts prompts;
    auto in = stream(testing::programmingFile(spec));
    FirmwareImage image;
    EXPECT_FALSE(parseProgrammingFile(in, prompts, image));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Warning");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Error);
    // A plain message, unlike the head version prompt, so no scripted answer is needed.
    EXPECT_FALSE(prompts.shown[0].question);
}

// Cuts a valid file at each length from 0 to one byte short of the whole. The parser must notice
// the end of the stream in whatever section it falls.
TEST(ShortFiles, EveryTruncationIsRejected) {
    for (bool combined : {false, true}) {
        ImageSpec master;
        // With the extended header and an optional block present, the cuts also land inside those
        // sections and not just in the first header and the data.
        master.flags = 1;
        master.optionalBlock = {1, 2};
        const auto bytes = combined ? testing::combinedFile(master, testing::slaveOf(master))
                                    : testing::programmingFile(master);
        for (size_t n = 0; n < bytes.size(); ++n) {
            kv::testing::ScriptedPrompts prompts;
            // The inner braces build a vector of the first n bytes; with n at 0 this is an empty
            // file.
            auto in = stream({bytes.begin(), bytes.begin() + static_cast<long>(n)});
            FirmwareImage a, b;
            const bool ok = combined ? parseCombinedFile(in, prompts, a, b)
                                     : parseProgrammingFile(in, prompts, a);
            EXPECT_FALSE(ok) << (combined ? "combined" : "programming") << " cut at " << n;
        }
    }
}

}  // namespace
}  // namespace kv::firmware
