#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zorv/platform/utf8.h>

namespace zorv {
namespace {

struct ValidityCase {
  std::string name;
  std::string text;
  bool valid;
};

TEST(UTF8Test, IsValidUTF8) {
  const std::string ascii_run = "0123456789abcdef";
  const std::vector<ValidityCase> cases = {
      {"empty", "", true},
      {"ascii", "order_1", true},
      {"long ascii", ascii_run + ascii_run, true},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {"multi-byte after an ascii block", ascii_run + "\xc3\xa9", true},
      {"highest code point", "\xf4\x8f\xbf\xbf", true},
      {"stray bytes", "k\xff\xfe", false},
      {"continuation byte alone", "\x80", false},
      {"overlong", "\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut short at the end", "abc\xe2\x82", false},
      {"invalid after an ascii block", ascii_run + "\xff", false},
      {"invalid inside a block",
       "abc\xff"
       "defghijk",
       false},
      {"nul is valid", std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUTF8(c.text), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace zorv
