// The coordinate group over the item protocol: word items, the orientation conversion
// below parameter version 200 and items 12..15 in registers.
#include "scripted_test.h"

using namespace kvtest;

namespace {

Cmd F6(uint8_t g, uint8_t n, uint8_t b3 = 0, uint8_t b4 = 0) {
    return {0xF6, g, n, b3, b4};
}

class Coordinate : public ScriptedTest {
  protected:
    // Mask 0x0FFF (word items and orientation), orientation items as given.
    void orientation(uint8_t i8, uint8_t i9, uint8_t i10, uint8_t i11, uint16_t mask = 0x0FFF) {
        dev.item(8, 0, uint8_t(mask), uint8_t(mask >> 8));
        dev.item(8, 1, 0, 2);
        for (uint8_t i = 0; i < 8; ++i) {
            dev.item(8, 16 + i, 0x10 + i, 0x01);
            dev.item(8, 32 + i, 0xFF, 0x0F);
        }
        dev.item(8, 24, 1, i8);
        dev.item(8, 25, 1, i9);
        dev.item(8, 26, 1, i10);
        dev.item(8, 27, 3, i11);
        for (uint8_t k = 0; k < 4; ++k) dev.item(8, 28 + k, 0xFF, 0x40 + k);
    }
};

TEST_F(Coordinate, WordItemsAndMounting) {
    configure(1, 200);
    orientation(0, 0, 0, 0);
    KVCoordinate c = stamped<KVCoordinate>();
    ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &c), 1);
    EXPECT_EQ(c.mounting, 2);
    EXPECT_EQ(c.word[3].value, 0x0113);
    EXPECT_EQ(c.word[3].upperLimit, 0x0FFF);
    EXPECT_EQ(c.word[3].deviceValue, 0x0113);
    EXPECT_EQ(c.word[3].supported, 1u);
}

TEST_F(Coordinate, OrientationBelowVersion200) {
    struct Case {
        int version;
        uint8_t i8, i9, i10, i11;
        uint8_t index, choice;
    };
    const Case cases[] = {
        // b = 2, b' = 2 ^ 6 = 4: no mounting index has bits 4, so j = 0 and item 11 stays 1
        {150, 1, 0, 0, 1, 0, 1},
        // b = 0, b' = 0 ^ T[1] = 6 = T[1]: j = 1, item 11 = 1 ^ 1 = 0
        {150, 0, 0, 0, 1, 1, 0},
        // b = 4 + 2 = 6, b' = 6 ^ T[2] = 5 = T[3]: j = 3, item 11 = 2 ^ 3 = 1
        {199, 1, 0, 1, 2, 3, 1},
        // version 200: no conversion
        {200, 0, 0, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << int(c.i11));
        dev = {};
        configure(1, c.version);
        slot().orientationIndex = 9;
        orientation(c.i8, c.i9, c.i10, c.i11);
        KVCoordinate r = stamped<KVCoordinate>();
        ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
        EXPECT_EQ(r.item11.value, c.choice);
        EXPECT_EQ(r.item11.deviceValue, c.choice);
        if (c.version < 200) {
            EXPECT_EQ(slot().orientationIndex, c.index);
        }
    }
}

TEST_F(Coordinate, SetConvertsTheChoiceAndActivatesWordItems) {
    configure(1, 150);
    orientation(0, 0, 0, 1);  // orientation index 1, item 11 reads as 0
    KVCoordinate r = stamped<KVCoordinate>();
    ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
    ASSERT_EQ(slot().orientationIndex, 1);
    r.word[2].value = 0x2345;  // word items have no limit test
    r.item11.value = 2;
    dev.sent.clear();
    dev.writeStatus[{8, 0x82}] = 0x01;
    ASSERT_EQ(SetParameterCoordinate(kHandle, &r), 1);
    EXPECT_EQ(dev.sent,
              (std::vector<Cmd>{F6(8, 0x82, 0x45, 0x23), F6(8, 0x90), F6(8, 0x8B, 0, 3)}));
    EXPECT_EQ(r.header.status, 0);  // bit 0 cleared by the activation
    EXPECT_EQ(r.item11.value, 3);
    EXPECT_EQ(r.item11.deviceValue, 3);

    // Nothing changed: only the activation of the word items is sent.
    dev.sent.clear();
    ASSERT_EQ(SetParameterCoordinate(kHandle, &r), 1);
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{F6(8, 0x90)}));
}

TEST_F(Coordinate, ItemsTwelveToFifteen) {
    // In the item mask: ordinary byte items.
    orientation(0, 0, 0, 0, 0xFFFF);
    KVCoordinate r = stamped<KVCoordinate>();
    ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
    EXPECT_EQ(r.item13.value, 0x41);
    EXPECT_TRUE(dev.sentWith(0xE0).empty());
    r.item13.value = 0x20;
    dev.sent.clear();
    ASSERT_EQ(SetParameterCoordinate(kHandle, &r), 1);
    EXPECT_EQ(dev.sent.back(), F6(8, 0x8D, 0, 0x20));

    // Not in the mask: registers 0x34.. without supported or limit tests.
    dev = {};
    orientation(0, 0, 0, 0, 0x0FFF);
    for (uint8_t k = 0; k < 4; ++k) dev.reg(0x34 + k, 0x50 + k);
    r = stamped<KVCoordinate>();
    ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
    EXPECT_EQ(r.item14.value, 0x52);
    EXPECT_EQ(r.item14.upperLimit, 0xFF);
    EXPECT_EQ(r.item14.supported, 1u);
    r.item14.value = 0x99;
    r.item15.supported = 0;
    r.item15.value = 0x07;
    dev.sent.clear();
    ASSERT_EQ(SetParameterCoordinate(kHandle, &r), 1);
    auto writes = dev.sentWith(0xE1);
    EXPECT_EQ(writes, (std::vector<Cmd>{{0xE1, 0, 0x36, 0, 0x99}, {0xE1, 0, 0x37, 0, 0x07}}));

    // A short record reads and writes neither.
    dev.sent.clear();
    r.header.size = 144;
    ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
    EXPECT_TRUE(dev.sentWith(0xE0).empty());
}

}  // namespace
