/*
 * Runs EncodeJSON over tables of values and compares its whole output, or its error text, with the
 * exact bytes wanted. Two tables of small values share one parameterized test, where a row is a
 * name, a value and its text. Values 200,000 levels deep come from deep_values.h as builders and
 * are made inside the test that encodes them. The error tests cover non-finite numbers, at the
 * top, nested and at the bottom of a deep value, as well as a discarded value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/json/deep_values.h"

#include <zorv/platform/json.h>

namespace zorv {
namespace {

using nlohmann::json;

// The name becomes part of the test's name, so it must be made of letters and digits and be unique
// within its table.
struct EncodeCase {
  std::string name;
  json value;
  std::string want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodeCase. A failing parameter is then shown by its name.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeJSONTest : public ::testing::TestWithParam<EncodeCase> {};

// The assertion comes before the dereference because a failed encoding holds an error and no text
// to compare.
TEST_P(EncodeJSONTest, GivesTheExactBytes) {
  const auto& c = GetParam();
  auto encoded = EncodeJSON(c.value);
  ASSERT_TRUE(encoded) << encoded.error().text();
  EXPECT_EQ(*encoded, c.want);
}

// json::binary gives the value the binary type. A plain byte vector would turn into a JSON array
// of numbers, and the Base64 rows would test the wrong path. For 0x68 0x69 the bits regroup as 26,
// 6 and 36, which are "a", "G" and "k", and one "=" fills the group of four.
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

// Shortest round-trip digits, in plain notation for 1e-6 <= |x| < 1e21.
INSTANTIATE_TEST_SUITE_P(
    Floats, EncodeJSONTest,
    ::testing::Values(
        EncodeCase{"HundredThousand", 100000.0, "100000"}, EncodeCase{"Million", 1e6, "1000000"},
        EncodeCase{"TenThousandth", 0.0001, "0.0001"}, EncodeCase{"Millionth", 1e-6, "0.000001"},
        EncodeCase{"TenToTheTwenty", 1e20, "100000000000000000000"},
        EncodeCase{"JustBelowTenToTheTwentyOne", 9.99e20, "999000000000000000000"},
        EncodeCase{"LastBeforeTenToTheTwentyOne", std::nextafter(1e21, 0.0),
                   "999999999999999900000"},
        EncodeCase{"PaddedWithZerosNotExpanded", 1.2345678901234568e20, "123456789012345680000"},
        EncodeCase{"Tenth", 0.1, "0.1"}, EncodeCase{"OneAndAHalf", 1.5, "1.5"},
        EncodeCase{"WholeNumber", 123456789.0, "123456789"},
        EncodeCase{"PointInsideTheDigits", -123.456, "-123.456"},
        EncodeCase{"ZerosAfterThePoint", 1.5e-6, "0.0000015"},
        EncodeCase{"NegativeMillionth", -1e-6, "-0.000001"}, EncodeCase{"Zero", 0.0, "0"},
        EncodeCase{"NegativeZero", -0.0, "-0"},
        EncodeCase{"LastBeforeAMillionth", std::nextafter(1e-6, 0.0), "9.999999999999997e-7"},
        EncodeCase{"TenMillionth", 1e-7, "1e-7"}, EncodeCase{"NegativeSmall", -2.5e-8, "-2.5e-8"},
        EncodeCase{"TenToTheTwentyOne", 1e21, "1e+21"},
        EncodeCase{"NegativeLarge", -1.5e300, "-1.5e+300"},
        EncodeCase{"SmallestSubnormal", 5e-324, "5e-324"},
        EncodeCase{"SmallestNormal", 2.2250738585072014e-308, "2.2250738585072014e-308"},
        EncodeCase{"Largest", 1.7976931348623157e308, "1.7976931348623157e+308"}),
    [](const auto& param_info) { return param_info.param.name; });

// The parameter carries a builder and the wanted text, not the deep value itself, so GoogleTest
// can copy parameters freely.
class EncodeDeepTest : public ::testing::TestWithParam<jsontest::DeepCase> {};

// An encoder that called itself for each level would need 200,000 nested frames here and could
// exhaust the stack.
TEST_P(EncodeDeepTest, EncodesEveryLevel) {
  const auto& c = GetParam();
  // Initialized directly from the builder's result, so no recursive copy of the deep value takes
  // place.
  const json value = c.build();
  auto encoded = EncodeJSON(value);
  ASSERT_TRUE(encoded) << encoded.error().text();
  // Compared whole but not printed: the texts run to megabytes.
  EXPECT_TRUE(*encoded == c.want) << "got " << encoded->size() << " bytes, want " << c.want.size();
}

// The third case wraps 100,000 times, but each wrap adds an object and an array, so it is as deep
// as the other two. Its text is 600,000 opening bytes, 4 for null and 1,700,000 closing bytes.
INSTANTIATE_TEST_SUITE_P(Deep, EncodeDeepTest,
                         ::testing::Values(jsontest::DeepArrays(), jsontest::DeepObjects(),
                                           jsontest::DeepWithMembersAfter()),
                         [](const auto& param_info) { return param_info.param.name; });

// JSON has no notation for these numbers, so the encoding must fail as a whole. In the last row
// the bad number follows a good one inside an array inside an object, and the error names just the
// number, not the place where it was found.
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
  // The streamed text is evaluated only when the assertion fails, which is when there is an
  // encoding to print.
  for (const auto& c : cases) {
    auto encoded = EncodeJSON(c.value);
    ASSERT_FALSE(encoded) << *encoded;
    EXPECT_EQ(encoded.error().text(), c.want);
  }
}

// The failure has to come back out from below 200,000 open arrays, not just from the first level.
TEST(EncodeJSONErrorTest, NumberAtTheBottomOfADeepValue) {
  json value = jsontest::DeepArrays().build();
  // Each array holds one element, so following back() from the root leads straight down. The loop
  // ends at the null in the middle, which is then overwritten in place, without copying any level.
  json* innermost = &value;
  while (innermost->is_array()) innermost = &innermost->back();
  *innermost = std::numeric_limits<double>::quiet_NaN();
  auto encoded = EncodeJSON(value);
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().text(), "unsupported value: NaN");
}

// Discarded is the type nlohmann::json uses for the result of a failed parse that does not throw.
// It stands for no JSON value, so it must be reported and not written as text.
TEST(EncodeJSONErrorTest, DiscardedValueCannotBeEncoded) {
  auto encoded = EncodeJSON(json(json::value_t::discarded));
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().text(), "unsupported value: discarded");
}

}  // namespace
}  // namespace zorv
