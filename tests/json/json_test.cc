#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <zorv/platform/json.h>

namespace zorv {
namespace {

using nlohmann::json;

struct EncodeCase {
  std::string name;
  json value;
  std::string want;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeJSONTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeJSONTest, GivesTheExactBytes) {
  const auto& c = GetParam();
  auto encoded = EncodeJSON(c.value);
  ASSERT_TRUE(encoded) << encoded.error().text();
  EXPECT_EQ(*encoded, c.want);
}

json Binary(std::vector<std::uint8_t> bytes) { return json::binary(std::move(bytes)); }

INSTANTIATE_TEST_SUITE_P(
    Values, EncodeJSONTest,
    ::testing::Values(
        EncodeCase{"LessThanBetweenLetters", "a<b", R"("a\u003cb")"},
        EncodeCase{"GreaterThanAndAmpersand", "x>y&z", R"("x\u003ey\u0026z")"},
        EncodeCase{"QuoteBackslashAndControls", "\"\\\b\f\n\r\t\x01\x1f",
                   R"("\"\\\b\f\n\r\t\u0001\u001f")"},
        EncodeCase{"LineAndParagraphSeparators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        EncodeCase{"ValidMultiByteTextUnchanged", "\u00e9\u20ac\U0001F600",
                   "\"\u00e9\u20ac\U0001F600\""},
        EncodeCase{"StrayContinuationByte", std::string("a\x80z"), R"("a\ufffdz")"},
        EncodeCase{"EachByteOfACutSequence", std::string("\xe2\x82z"), R"("\ufffd\ufffdz")"},
        EncodeCase{"CutSequenceAtTheEnd", std::string("a\xf0\x9f\x98"), R"("a\ufffd\ufffd\ufffd")"},
        EncodeCase{"OverlongForm", std::string("\xc0\xaf"), R"("\ufffd\ufffd")"},
        EncodeCase{"Surrogate", std::string("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")"},
        EncodeCase{"AboveTheLastCodePoint", std::string("\xf4\x90\x80\x80"),
                   R"("\ufffd\ufffd\ufffd\ufffd")"},
        EncodeCase{"KeysOutOfOrder", json{{"b", 1}, {"a", 2}, {"B", 3}}, R"({"B":3,"a":2,"b":1})"},
        // Byte order: "z" (7a) before "é" (c3 a9), "a" before "aa".
        EncodeCase{"KeysByteByByte", json{{"\u00e9", 1}, {"z", 2}, {"aa", 3}, {"a", 4}},
                   "{\"a\":4,\"aa\":3,\"z\":2,\"\u00e9\":1}"},
        EncodeCase{"KeysAreEscaped", json{{"<k>", "v"}}, R"({"\u003ck\u003e":"v"})"},
        EncodeCase{"EmptyBinary", Binary({}), R"("")"},
        EncodeCase{"BinaryOneBytePadded", Binary({0x68}), R"("aA==")"},
        EncodeCase{"BinaryTwoBytesPadded", Binary({0x68, 0x69}), R"("aGk=")"},
        EncodeCase{"BinaryHighBytes", Binary({0xfb, 0xff, 0xbf}), R"("+/+/")"},
        EncodeCase{"Null", nullptr, "null"},
        EncodeCase{"Booleans", json::array({true, false}), "[true,false]"},
        EncodeCase{"Integers",
                   json::array({0, -7, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::uint64_t>::max()}),
                   "[0,-7,-9223372036854775808,18446744073709551615]"},
        EncodeCase{"FloatsShortestRoundTrip", json::array({0.1, 1.5, -2.25, 1e21, 100.0}),
                   "[0.1,1.5,-2.25,1e+21,100]"},
        EncodeCase{"NestedArraysAndObjects",
                   json{{"z", json::array({1, json::array({2, nullptr}), json::object()})},
                        {"m", json{{"y", "<"}, {"x", json::array()}}}},
                   R"({"m":{"x":[],"y":"\u003c"},"z":[1,[2,null],{}]})"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(EncodeJSONErrorTest, NumbersThatAreNotFiniteCannotBeEncoded) {
  struct Case {
    json value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {std::numeric_limits<double>::quiet_NaN(), "unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "unsupported value: +Inf"},
      {json{{"deep", json::array({1, -std::numeric_limits<double>::infinity()})}},
       "unsupported value: -Inf"},
  };
  for (const auto& c : cases) {
    auto encoded = EncodeJSON(c.value);
    ASSERT_FALSE(encoded) << *encoded;
    EXPECT_EQ(encoded.error().text(), c.want);
  }
}

TEST(EncodeJSONErrorTest, DiscardedValueCannotBeEncoded) {
  auto encoded = EncodeJSON(json(json::value_t::discarded));
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().text(), "unsupported value: discarded");
}

}  // namespace
}  // namespace zorv
