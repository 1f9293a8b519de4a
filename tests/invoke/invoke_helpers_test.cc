#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <zorv/client/invoke.h>

namespace {

using namespace zorv::client;
namespace common = zorv::proto::common::v1;

TEST(HasRequiredInvokeArgsTest, NamesTheFirstEmptyArgument) {
  struct Case {
    std::string appID, methodName, verb;
    std::string want;  // empty: no error
  };
  // The arguments are checked in the order appID, methodName, verb, and the first empty one is
  // named: "", "", "" gives "appID", while "app", "", "" gives "methodName".
  const std::vector<Case> cases = {
      {"", "", "", "appID"},         {"", "m", "get", "appID"},
      {"app", "", "", "methodName"}, {"app", "", "get", "methodName"},
      {"app", "m", "", "verb"},      {"app", "m", "get", ""},
      {" ", " ", " ", ""},  // blanks are not trimmed
  };
  for (const auto& c : cases) {
    // The quotes make an empty argument and a blank one look different in a failure.
    SCOPED_TRACE("appID='" + c.appID + "' methodName='" + c.methodName + "' verb='" + c.verb + "'");
    zorv::Error err = hasRequiredInvokeArgs(c.appID, c.methodName, c.verb);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << err.text();
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.want);
    EXPECT_FALSE(err.cause());
    EXPECT_TRUE(err.has_stack());
  }
}

TEST(ExtractMethodAndQueryTest, SplitsAtTheFirstQuestionMark) {
  struct Case {
    std::string name;
    std::string method, query;
  };
  // The first question mark belongs to neither part, so "M?A?B" gives "M" and "A?B", and "orders?"
  // gives the same pair as "orders".
  const std::vector<Case> cases = {
      {"orders", "orders", ""},
      {"orders?id=1", "orders", "id=1"},
      {"M?A?B", "M", "A?B"},
      {"orders?", "orders", ""},
      {"?id=1", "", "id=1"},
      {"?", "", ""},
      {" a%20b ? c ", " a%20b ", " c "},  // nothing decoded or trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractMethodAndQuery(c.name), std::make_pair(c.method, c.query)) << c.name;
  }
}

TEST(ToUpperTextTest, SimpleUnicodeCaseMapping) {
  struct Case {
    std::string text, want;
  };
  // Bytes that are not valid UTF-8 stay as they are while letters around them still change. Those
  // literals are split because a hex escape would otherwise take in a following letter such as e
  // or a.
  const std::vector<Case> cases = {
      {"get", "GET"},
      {"Post", "POST"},
      {"GET 1-2_x", "GET 1-2_X"},
      {"caf\u00e9", "CAF\u00c9"},                    // é → É
      {"stra\u00dfe", "STRA\u00dfE"},                // ß has no one-to-one upper case
      {"\u03b1\u03b2\u03c2", "\u0391\u0392\u03a3"},  // Greek, final sigma too
      {"\u0436\u0443\u043a", "\u0416\u0423\u041a"},  // Cyrillic
      {"\u01c6\u01c5", "\u01c4\u01c4"},              // dž and its title case → DŽ
      {"\u017f\u0131", "SI"},                        // long s and dotless i map into ASCII
      {"\U00010428", "\U00010400"},                  // Deseret, four bytes
      {"\u2c65", "\u023a"},                          // a three-byte letter whose upper case has two
      {std::string("g\xff"
                   "e\xc3t\x80"),
       std::string("G\xff"
                   "E\xc3T\x80")},
      {std::string("\xed\xa0\x80"
                   "a"),
       std::string("\xed\xa0\x80"
                   "A")},  // surrogate bytes
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toUpperText(c.text), c.want) << c.text;
}

TEST(QueryAndVerbToHTTPExtensionTest, LooksTheUpperCasedVerbUp) {
  struct Case {
    std::string verb;
    common::HTTPExtension_Verb want_verb;
    std::string want_query;
  };
  // NONE is both a verb of its own and the answer for an unknown one; only the query tells them
  // apart, q=1 after "none" and empty after "PATCH".
  const std::vector<Case> cases = {
      {"get", common::HTTPExtension_Verb_GET, "q=1"},
      {"Post", common::HTTPExtension_Verb_POST, "q=1"},
      {"HEAD", common::HTTPExtension_Verb_HEAD, "q=1"},
      {"pUt", common::HTTPExtension_Verb_PUT, "q=1"},
      {"delete", common::HTTPExtension_Verb_DELETE, "q=1"},
      {"connect", common::HTTPExtension_Verb_CONNECT, "q=1"},
      {"options", common::HTTPExtension_Verb_OPTIONS, "q=1"},
      {"trace", common::HTTPExtension_Verb_TRACE, "q=1"},
      {"none", common::HTTPExtension_Verb_NONE, "q=1"},             // found: keeps the query
      {"po\u017ft", common::HTTPExtension_Verb_POST, "q=1"},        // long s upper-cases to S
      {"opt\u0131ons", common::HTTPExtension_Verb_OPTIONS, "q=1"},  // dotless i to I
      {"PATCH", common::HTTPExtension_Verb_NONE, ""},               // not found: query dropped
      {" get", common::HTTPExtension_Verb_NONE, ""},
      {"g\u00e9t", common::HTTPExtension_Verb_NONE, ""},
      {"", common::HTTPExtension_Verb_NONE, ""},
  };
  for (const auto& c : cases) {
    const common::HTTPExtension ext = queryAndVerbToHTTPExtension("q=1", c.verb);
    EXPECT_EQ(ext.verb(), c.want_verb) << c.verb;
    EXPECT_EQ(ext.querystring(), c.want_query) << c.verb;
  }
}

}  // namespace
