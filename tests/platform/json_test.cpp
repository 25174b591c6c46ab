// The one JSON writer and reader: what the writer makes, the reader reads back the same,
// and the reader refuses what is not JSON with a reason.
#include "kvplatform/json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kvplatform/json_reader.h"

namespace {

// Checks the writer kv::Json and the reader kv::parseJson. The first test builds a document
// through the chained writer calls and parses its text again. The next two parse literal text to
// look at string decoding and at the typed accessors with their fallbacks. The parameterised suite
// at the end feeds in one bad text per case and expects no value and a reason in the error string.
TEST(Json, WrittenNestedValuesReadBackTheSame) {
    kv::Json j;
    j.beginObject().field("name", "a \"b\"\n\xC3\xA9").field("count", 3).field("on", true);
    j.key("list").beginArray().value(1).value(-2).value(2.5, 1).endArray();
    j.key("inner").beginObject().field("text", "").endObject().endObject();
    std::string error;
    const auto v = kv::parseJson(j.str(), error);
    ASSERT_TRUE(v) << error << " in " << j.str();
    ASSERT_EQ(v->kind, kv::JsonValue::Kind::Object);
    EXPECT_EQ(v->find("name")->text, "a \"b\"\n\xC3\xA9");
    EXPECT_EQ(v->find("count")->kind, kv::JsonValue::Kind::Number);
    // A parsed number keeps its text, so it is compared as a string here.
    EXPECT_EQ(v->find("count")->text, "3");
    EXPECT_TRUE(v->find("on")->flag);
    const auto& list = v->find("list")->items;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].text, "-2");
    EXPECT_EQ(list[2].text, "2.5");
    EXPECT_EQ(v->find("inner")->find("text")->kind, kv::JsonValue::Kind::String);
    EXPECT_EQ(v->find("missing"), nullptr);
}

TEST(Json, EscapesAndSurrogatePairsBecomeUtf8) {
    std::string error;
    const auto v = kv::parseJson(R"(["\u00e9\ud83d\ude00\/", null, false])", error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->items[0].text, "\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_EQ(v->items[1].kind, kv::JsonValue::Kind::Null);
    EXPECT_EQ(v->items[2].kind, kv::JsonValue::Kind::Bool);
    EXPECT_FALSE(v->items[2].flag);
}

TEST(Json, MembersReadAsStringsNumbersAndListsOrTheirFallback) {
    std::string error;
    const auto v = kv::parseJson(
        R"({"s":"x","n":-1.5e2,"big":1e999,"list":["a",1,"b"],"notList":"a","o":{}})", error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->string("s"), "x");
    EXPECT_EQ(v->string("n", "none"), "none") << "a number is not a string";
    EXPECT_EQ(v->string("missing", "none"), "none");
    EXPECT_DOUBLE_EQ(v->number("n"), -150);
    EXPECT_DOUBLE_EQ(v->number("s", 7), 7) << "a string is not a number";
    EXPECT_EQ(v->number("big"), HUGE_VAL) << "out of range is left to the caller to clamp";
    // The 1 between the two strings is skipped; it is neither converted nor a reason to give up
    // the list.
    EXPECT_EQ(v->strings("list"), (std::vector<std::string>{"a", "b"}));
    // A lone string does not count as a list of one.
    EXPECT_TRUE(v->strings("notList").empty());
    // toNumber takes no fallback and gives 0 for a string, unlike number() above.
    EXPECT_EQ(v->find("s")->toNumber(), 0);
    EXPECT_EQ(v->find("o")->find("s"), nullptr);
}

// The reason is only a part of the expected message. The name ends up in the test's name, so it
// must be unique and made of letters and digits.
struct Refused {
    const char* name;
    const char* text;
    const char* reason;
};

class JsonRefused : public testing::TestWithParam<Refused> {};

TEST_P(JsonRefused, SaysWhy) {
    std::string error;
    EXPECT_FALSE(kv::parseJson(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// In NotUtf8 the byte FF can occur in no UTF-8 text, and in LoneSurrogate the low half dc00 has no
// high half before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonRefused,
    testing::Values(Refused{"DuplicateKey", R"({"a":1,"a":2})", "\"a\" appears twice"},
                    Refused{"LeadingZero", "[01]", "may not start with 0"},
                    Refused{"BareWord", "[yes]", "not a JSON value"},
                    Refused{"NotUtf8", "[\"\xFF\"]", "bad string"},
                    Refused{"LoneSurrogate", R"(["\udc00"])", "bad string"},
                    Refused{"MissingComma", "[1 2]", "',' or ']' missing"},
                    Refused{"Trailing", "{} x", "text after the object"},
                    Refused{"TooDeep",
                            "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                            "[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
                            "]]]]]]]]]]]]]]]",
                            "nested too deeply"}),
    [](const testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

}  // namespace
