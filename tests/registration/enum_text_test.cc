// Enumeration tables and the text of enumeration values and messages.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/common/v1/enum_tables.h>
#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/enum_tables.h>
#include <zorv/proto/runtime/v1/zorv.pb.h>
#include <zorv/proto/text.h>

namespace zorv::proto {
namespace {

namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;

// Holds references, not copies, so the tables must outlive the row. The expected count is written
// by hand, which lets the test notice a value added to or dropped from both tables alike.
struct TablePair {
  const char* name;
  const EnumNameTable& names;
  const EnumValueTable& values;
  std::size_t pairs;
};

TEST(EnumTablesTest, EachPairHoldsExactlyTheDeclaredValuesBothWays) {
  const std::vector<TablePair> tables = {
      {"HTTPExtension_Verb", common::HTTPExtension_Verb_name, common::HTTPExtension_Verb_value, 9},
      {"StateOptions_StateConcurrency", common::StateOptions_StateConcurrency_name,
       common::StateOptions_StateConcurrency_value, 3},
      {"StateOptions_StateConsistency", common::StateOptions_StateConsistency_name,
       common::StateOptions_StateConsistency_value, 3},
      {"TopicEventResponse_TopicEventResponseStatus",
       runtime::TopicEventResponse_TopicEventResponseStatus_name,
       runtime::TopicEventResponse_TopicEventResponseStatus_value, 3},
      {"BindingEventResponse_BindingEventConcurrency",
       runtime::BindingEventResponse_BindingEventConcurrency_name,
       runtime::BindingEventResponse_BindingEventConcurrency_value, 2},
  };
  for (const TablePair& table : tables) {
    SCOPED_TRACE(table.name);
    EXPECT_EQ(table.names.size(), table.pairs);
    EXPECT_EQ(table.values.size(), table.pairs);
    // Walking one direction is enough to prove both. The numbers are distinct keys, and if two of
    // them shared a name, the lookup would give back the wrong number for one of them. So the
    // names are distinct too, and as both tables have the same size, the value table has no room
    // for an extra name.
    for (const auto& [number, name] : table.names) {
      const auto found = table.values.find(name);
      // Must stop here on a missing name, because the next line dereferences the iterator.
      ASSERT_NE(found, table.values.end()) << name;
      EXPECT_EQ(found->second, number);
    }
  }
}

// Probes the edges of the tables: 8 is the last verb and 9 lies just past it, as 2 does for the
// binding concurrency. Names match by exact case, so "get" is absent although "GET" is 1.
TEST(EnumTablesTest, LookupsFindDeclaredValuesOnly) {
  EXPECT_EQ(runtime::TopicEventResponse_TopicEventResponseStatus_value.at("DROP"), 2);
  EXPECT_EQ(runtime::BindingEventResponse_BindingEventConcurrency_name.at(1), "PARALLEL");
  EXPECT_FALSE(runtime::BindingEventResponse_BindingEventConcurrency_name.contains(2));

  EXPECT_EQ(common::HTTPExtension_Verb_name.at(8), "TRACE");
  EXPECT_FALSE(common::HTTPExtension_Verb_name.contains(9));
  EXPECT_EQ(common::HTTPExtension_Verb_value.at("GET"), 1);
  EXPECT_EQ(common::HTTPExtension_Verb_value.at("NONE"), 0);
  for (const char* absent : {"get", "PATCH", ""}) {
    EXPECT_FALSE(common::HTTPExtension_Verb_value.contains(absent)) << absent;
  }
}

// An open proto3 enumeration can carry a number that has no declared name, for example one sent by
// a newer peer. The text is then the signed decimal number, so nothing is lost: 3 gives "3" and -1
// gives "-1". INT_MIN is included because its magnitude does not fit in an int, which would break
// a conversion that negates first.
TEST(EnumTextTest, DeclaredNumbersGiveNamesOthersTheirDigits) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {EnumText(common::StateOptions::CONSISTENCY_STRONG), "CONSISTENCY_STRONG"},
      {EnumText(static_cast<common::StateOptions_StateConsistency>(3)), "3"},
      {EnumText(static_cast<common::StateOptions_StateConsistency>(-1)), "-1"},
      {EnumText(common::StateOptions::CONCURRENCY_LAST_WRITE), "CONCURRENCY_LAST_WRITE"},
      {EnumText(common::HTTPExtension_Verb_TRACE), "TRACE"},
      {EnumText(runtime::TopicEventResponse_TopicEventResponseStatus_SUCCESS), "SUCCESS"},
      {EnumText(static_cast<runtime::TopicEventResponse_TopicEventResponseStatus>(3)), "3"},
      {EnumText(runtime::BindingEventResponse_BindingEventConcurrency_PARALLEL), "PARALLEL"},
      {EnumText(static_cast<runtime::BindingEventResponse_BindingEventConcurrency>(INT_MIN)),
       "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want);
}

TEST(MessageTextTest, AbsentMessageIsNilAndPresentOneIsOneLine) {
  // The typed pointer tells MessageText which message type is absent; a bare nullptr carries no
  // such type.
  const runtime::SaveStateRequest* absent = nullptr;
  EXPECT_EQ(MessageText(absent), "<nil>");

  common::StateOptions options;
  options.set_consistency(common::StateOptions::CONSISTENCY_STRONG);
  EXPECT_EQ(MessageText(&options), "consistency: CONSISTENCY_STRONG");
  // A message without set fields gives empty text, which keeps it distinct from the "<nil>" of an
  // absent one.
  EXPECT_EQ(MessageText(&runtime::SaveStateRequest::default_instance()), "");
}

}  // namespace
}  // namespace zorv::proto
