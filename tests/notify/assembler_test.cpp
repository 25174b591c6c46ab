// The serial record assembler of the three series, the event code table and the
// plug-and-play matcher.
#include <gtest/gtest.h>

#include <vector>

#include "core/library_state.h"
#include "notify/pnp_matcher.h"
#include "notify/serial_assembler.h"
#include "notify/touch_event.h"

using kv::notify::SerialAssembler;

namespace {

using Bytes = std::vector<uint8_t>;

// What the tests compare of a record: its status and decoded coordinates. The defaulted operator
// lets whole vectors be compared.
struct Got {
    uint8_t status;
    uint16_t x, y;
    bool operator==(const Got&) const = default;
};

// Feeds one assembler the stream in pieces and returns its records. The cuts are offsets into the
// stream in ascending order, none past its end, since cut - from is unsigned; without cuts the
// stream goes in as one piece.
std::vector<Got> feedAll(uint8_t series, const Bytes& stream,
                         const std::vector<size_t>& cuts = {}) {
    SerialAssembler a(series);
    std::vector<Got> out;
    auto sink = [&](const KVTouchRecord& r) {
        out.push_back({r.status, kv::notify::touchX(r), kv::notify::touchY(r)});
    };
    size_t from = 0;
    for (size_t cut : cuts) {
        a.feed(stream.data() + from, cut - from, sink);
        from = cut;
    }
    a.feed(stream.data() + from, stream.size() - from, sink);
    return out;
}

// Builds a six-byte frame: status, x and y with the low byte first, and the complement of the sum
// of those five modulo 256. For frame(0x70, 100, 200) the sum is 412, or 0x9C, so the check byte
// is 0x63.
Bytes frame(uint8_t status, uint16_t x, uint16_t y) {
    Bytes f = {status, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
    uint8_t sum = 0;
    for (uint8_t b : f) sum = uint8_t(sum + b);
    f.push_back(uint8_t(~sum));
    return f;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(EventCode, Table) {
    // A status of 0x7n gives 0x1n, while 0x0A, 0x8A and 0x8F have codes of their own. The other
    // rows give 0x20 plus the low nibble, so 0x8B becomes 0x2B.
    const struct {
        uint8_t status;
        int event;
    } cases[] = {
        {0x0A, 0x30}, {0x8A, 0x40}, {0x8F, 0x50}, {0x70, 0x10}, {0x73, 0x13}, {0x7F, 0x1F},
        {0x45, 0x25}, {0x40, 0x20}, {0x00, 0x20}, {0x8B, 0x2B}, {0x6F, 0x2F}, {0xF1, 0x21},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::notify::eventCode(c.status), c.event) << std::hex << int(c.status);
}

TEST(SerialAssembler, VegaFrameGivesSevenBitCoordinates) {
    const auto got = feedAll(kv::kSeriesVega, {0xF1, 0x01, 0x02, 0x03, 0x04});
    ASSERT_EQ(got.size(), 1u);
    // Each coordinate is two seven-bit halves, the high one first: 1 * 128 + 2 is 130 and 3 * 128
    // + 4 is 388. The low nibble of 0xF1 does not reach the status.
    EXPECT_EQ(got[0], (Got{0x70, 130, 388}));
    EXPECT_EQ(kv::notify::eventCode(got[0].status), 0x10);
    // A release frame (high nibble 0xB0) and a byte that cannot start a frame.
    const auto release = feedAll(kv::kSeriesVega, {0x12, 0xB3, 0x7F, 0x7F, 0x00, 0x01});
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0], (Got{0x40, 128 * 127 + 127, 1}));
}

TEST(SerialAssembler, StandardFramesWithCheckByte) {
    const Bytes stream = join({frame(0x70, 100, 200), frame(0x0A, 0, 3), frame(0x40, 100, 200)});
    EXPECT_EQ(feedAll(kv::kSeriesStandard, stream),
              (std::vector<Got>{{0x70, 100, 200}, {0x0A, 0, 3}, {0x40, 100, 200}}));
}

TEST(SerialAssembler, GarbageBetweenFramesResynchronises) {
    // 0x71 can start a frame: the candidate fails its check and is shifted by one byte.
    for (uint8_t garbage : {uint8_t(0x71), uint8_t(0x13), uint8_t(0x8A)}) {
        // With 0x71 the first candidate is 71 72 1E 00 28 00, which would need the check byte D6.
        // One shift later the frame starts at 72 and is complete with its own check byte 47.
        const Bytes stream =
            join({frame(0x71, 10, 20), Bytes{garbage}, frame(0x72, 30, 40), frame(0x41, 1, 2)});
        EXPECT_EQ(feedAll(kv::kSeriesStandard, stream),
                  (std::vector<Got>{{0x71, 10, 20}, {0x72, 30, 40}, {0x41, 1, 2}}))
            << int(garbage);
    }
}

// Shifting a failed candidate never makes a record of bytes that cannot start a frame:
// 00 FF 00 00 00 00 would pass its check byte.
TEST(SerialAssembler, ShiftedCandidateMustStartLikeAFrame) {
    // Nine bytes are just enough to fill the false candidate, which starts at index 3 and is six
    // long.
    EXPECT_TRUE(feedAll(kv::kSeriesStandard, {0x8A, 0xFF, 0xFF, 0x00, 0xFF, 0, 0, 0, 0}).empty());
    // The same bytes in front of a good frame show that the rejected ones do not swallow its
    // start.
    const Bytes stream = join({Bytes{0x8A, 0xFF, 0xFF, 0x00, 0xFF, 0, 0, 0, 0}, frame(0x70, 5, 6)});
    EXPECT_EQ(feedAll(kv::kSeriesStandard, stream), (std::vector<Got>{{0x70, 5, 6}}));
}

TEST(SerialAssembler, FirstByteRulesPerSeries) {
    struct Case {
        uint8_t series, byte;
        bool starts;
    } cases[] = {
        {kv::kSeriesStandard, 0x70, true},  {kv::kSeriesStandard, 0x4F, true},
        {kv::kSeriesStandard, 0x0A, true},  {kv::kSeriesStandard, 0x8A, true},
        {kv::kSeriesStandard, 0x8F, true},  {kv::kSeriesStandard, 0x30, false},
        {kv::kSeriesStandard, 0x8B, false}, {kv::kSeriesLyra, 0x35, true},
        {kv::kSeriesLyra, 0x7A, true},      {kv::kSeriesLyra, 0x40, false},
        {kv::kSeriesLyra, 0x0A, false},     {kv::kSeriesVega, 0xF0, true},
        {kv::kSeriesVega, 0xB7, true},      {kv::kSeriesVega, 0x70, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialAssembler::startsFrame(c.series, c.byte), c.starts)
            << int(c.series) << " " << int(c.byte);
    // A Lyra stream drops a standard-only status byte and reads its own frames.
    EXPECT_EQ(feedAll(kv::kSeriesLyra, join({Bytes{0x0A}, frame(0x31, 5, 6)})),
              (std::vector<Got>{{0x31, 5, 6}}));
}

// A recorded stream split at every possible point, and into single bytes, gives the same
// records as in one piece.
TEST(SerialAssembler, SplitAtEveryPointGivesTheSameRecords) {
    // The stray 0x77 looks like the start of a frame, so the cuts also fall inside a candidate
    // that has to be given up.
    const Bytes standard = join({frame(0x70, 1000, 2000), Bytes{0x55}, frame(0x71, 1001, 1999),
                                 Bytes{0x77}, frame(0x8A, 1, 0), frame(0x40, 1001, 1999)});
    const Bytes vega = {0xF0, 1, 2, 3, 4, 0x05, 0xF2, 0x7F, 0x00, 0x10, 0x11, 0xB2, 0, 1, 0, 2};
    for (auto [series, stream] :
         {std::pair{kv::kSeriesStandard, standard}, std::pair{kv::kSeriesVega, vega},
          std::pair{kv::kSeriesLyra, join({frame(0x70, 7, 8), Bytes{0x44}, frame(0x31, 9, 10)})}}) {
        const auto whole = feedAll(series, stream);
        // Guards the comparisons below, which would hold trivially if no piece gave a record.
        ASSERT_GE(whole.size(), 2u);
        for (size_t cut = 1; cut < stream.size(); ++cut)
            EXPECT_EQ(feedAll(series, stream, {cut}), whole) << "cut at " << cut;
        // Two cuts put the middle piece at every place and length. ASSERT stops at the first
        // mismatch, so one fault does not print a message for each pair.
        for (size_t a = 1; a < stream.size(); ++a)
            for (size_t b = a + 1; b < stream.size(); ++b)
                ASSERT_EQ(feedAll(series, stream, {a, b}), whole) << a << "," << b;
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
        EXPECT_EQ(feedAll(series, stream, everyByte), whole);
    }
}

// The result stays 0 while the bytes agree so far, becomes 1 on a full match and 0xFF on a
// mismatch.
TEST(PnpMatcher, MatchAcrossReadsAndMismatch) {
    using kv::notify::PnpMatcher;
    for (uint8_t series : {kv::kSeriesLyra, kv::kSeriesVega}) {
        const auto& expected =
            series == kv::kSeriesVega ? kv::notify::vegaPnpString() : kv::notify::lyraPnpString();
        // Each byte of the strings has its top bit set, so '(' is 0xA8 here and not 0x28.
        for (uint8_t b : expected) EXPECT_TRUE(b & 0x80);
        EXPECT_EQ(expected.front(), '(' | 0x80);
        EXPECT_EQ(expected.back(), ')' | 0x80);
        PnpMatcher m;
        std::atomic<int> result{0};
        m.feed(expected.data(), 4, series, result);
        EXPECT_EQ(result, 0);
        // The remaining seven of eleven bytes: the matcher has to carry its position over from the
        // first call.
        m.feed(expected.data() + 4, 7, series, result);
        EXPECT_EQ(result, 1);

        // The other series' string differs in a product digit.
        const auto& other =
            series == kv::kSeriesVega ? kv::notify::lyraPnpString() : kv::notify::vegaPnpString();
        // The result still holds 1 from the match and is cleared by hand. The same matcher is used
        // again, so it must start over after a full match.
        result = 0;
        m.feed(other.data(), other.size(), series, result);
        EXPECT_EQ(result, 0xFF);
    }
    PnpMatcher m;
    std::atomic<int> result{0};
    const uint8_t any = '(' | 0x80;
    // The standard series matches no string, so even a valid first byte is refused at once.
    m.feed(&any, 1, kv::kSeriesStandard, result);
    EXPECT_EQ(result, 0xFF);
}

}  // namespace
