// The check of string fields on types outside the API: recursive ones too.
#include <google/protobuf/struct.pb.h>
#include <gtest/gtest.h>

#include <string>

#include <zorv/proto/string_fields.h>

namespace {

// {"a": "fine", "b": {"c": ["x", <last>]}}
google::protobuf::Struct Nested(const std::string& last) {
  google::protobuf::Struct outer;
  auto& fields = *outer.mutable_fields();
  fields["a"].set_string_value("fine");
  auto& inner = *fields["b"].mutable_struct_value()->mutable_fields();
  auto& list = *inner["c"].mutable_list_value();
  list.add_values()->set_string_value("x");
  list.add_values()->set_string_value(last);
  return outer;
}

TEST(StringFieldsTest, FindsTextDeepInsideARecursiveType) {
  EXPECT_FALSE(zorv::proto::CheckStringFields(Nested("y")));
  EXPECT_EQ(zorv::proto::CheckStringFields(Nested("\xff")).text(),
            "rpc error: code = Internal desc = string field \"google.protobuf.Value.string_value\" "
            "contains invalid UTF-8");
}

}  // namespace
