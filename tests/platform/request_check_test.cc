// The request check: the typed checks of the API's types find what reflection
// finds, on every field of every type; types outside the API are read by
// reflection, recursive ones too; checking copies no map entry.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/struct.pb.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/platform/allocations.h"

#include <zorv/platform/request_check.h>
#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/request_check.h>
#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/zorv.pb.h>

namespace {

namespace pb = google::protobuf;

// Starts with a valid letter, so a check that looks at the first byte alone would accept it.
const std::string kInvalid = "k\xff\xfe";

std::string Refused(const std::string& field) {
  return "rpc error: code = Internal desc = string field \"" + field + "\" contains invalid UTF-8";
}

// Makes the first string reachable from `message` invalid, at most `depth`
// messages down; false when there is none.
bool Spoil(pb::Message& message, int depth);

// Makes a string reachable through `field` of `message` invalid.
bool SpoilField(pb::Message& message, const pb::FieldDescriptor& field, int depth) {
  const pb::Reflection& reflection = *message.GetReflection();
  // Compares the declared type and not the C++ type, because bytes fields share the C++ string
  // type and may hold anything.
  if (field.type() == pb::FieldDescriptor::TYPE_STRING) {
    if (field.is_repeated()) {
      // A valid element goes first, so a check that stops after the first element misses the bad
      // one.
      reflection.AddString(&message, &field, "fine");
      reflection.AddString(&message, &field, kInvalid);
    } else {
      reflection.SetString(&message, &field, kInvalid);
    }
    return true;
  }
  // The depth limit also ends the descent through types that contain themselves. With depth 0 only
  // string fields directly in the message are still tried.
  if (field.cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE || depth == 0) return false;
  // Reflection shows a map as a repeated field of entry messages, so this adds a map entry too,
  // and the descent then spoils its key or value.
  pb::Message& nested = field.is_repeated() ? *reflection.AddMessage(&message, &field)
                                            : *reflection.MutableMessage(&message, &field);
  return Spoil(nested, depth - 1);
}

bool Spoil(pb::Message& message, int depth) {
  const pb::Descriptor& type = *message.GetDescriptor();
  for (int i = 0; i < type.field_count(); ++i) {
    // Each field is tried on a new message, because a descent that finds no string leaves empty
    // nested messages behind. Only the trial that succeeded is copied over.
    std::unique_ptr<pb::Message> trial(message.New());
    if (SpoilField(*trial, *type.field(i), depth)) {
      message.CopyFrom(*trial);
      return true;
    }
  }
  return false;
}

// Every message type of the three schema files, map entries left out.
std::vector<const pb::Descriptor*> ApiTypes() {
  std::vector<const pb::Descriptor*> types;
  std::vector<const pb::Descriptor*> pending;
  // One message leads to each schema file, and the file lists all its top-level types, so a type
  // added to these files is covered without a change here.
  for (const pb::FileDescriptor* file :
       {zorv::proto::common::v1::StateItem::descriptor()->file(),
        zorv::proto::runtime::v1::TopicEventRequest::descriptor()->file(),
        zorv::proto::runtime::v1::GetStateRequest::descriptor()->file()}) {
    for (int i = 0; i < file->message_type_count(); ++i) pending.push_back(file->message_type(i));
  }
  while (!pending.empty()) {
    const pb::Descriptor* type = pending.back();
    pending.pop_back();
    // map_key() is non-null only for the entry types that protobuf makes for map fields; they are
    // reached through the map fields themselves.
    if (type->map_key() != nullptr) continue;
    types.push_back(type);
    for (int i = 0; i < type->nested_type_count(); ++i) pending.push_back(type->nested_type(i));
  }
  return types;
}

std::unique_ptr<pb::Message> NewMessage(const pb::Descriptor& type) {
  // The prototype belongs to the factory; New makes a separate message that the caller owns.
  return std::unique_ptr<pb::Message>(
      pb::MessageFactory::generated_factory()->GetPrototype(&type)->New());
}

TEST(RequestCheckTest, TypedChecksFindWhatReflectionFindsInEveryFieldOfTheAPI) {
  const auto api = zorv::proto::ApiRequestCheck();
  std::size_t spoiled = 0;
  for (const pb::Descriptor* type : ApiTypes()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const pb::FieldDescriptor& field = *type->field(i);
      auto message = NewMessage(*type);
      // Skips fields with no string within three levels, such as numbers and bytes. The counter
      // below keeps the test from passing when everything is skipped.
      if (!SpoilField(*message, field, 3)) continue;
      ++spoiled;
      // Reflection supplies the expected answer, and the field it names may lie deeper than the
      // one that was spoiled.
      const pb::FieldDescriptor* invalid = zorv::FirstInvalidUTF8ByReflection(*message);
      ASSERT_NE(invalid, nullptr) << field.full_name();
      EXPECT_EQ(api->Check(*message).text(), Refused(invalid->full_name())) << field.full_name();
      EXPECT_EQ(zorv::RequestCheck::Reflective()->Check(*message).text(),
                Refused(invalid->full_name()))
          << field.full_name();
    }
    // An empty message passes, so the refusals above are due to the spoiled text alone.
    EXPECT_FALSE(api->Check(*NewMessage(*type))) << type->full_name();
  }
  // The walk reached strings through the API's own fields.
  EXPECT_GT(spoiled, 50U);
}

TEST(RequestCheckTest, ReportsTheFirstFieldInDeclarationOrder) {
  zorv::proto::common::v1::StateItem item;
  item.set_key("fine");
  (*item.mutable_metadata())["m"] = kInvalid;
  // Both texts are invalid and the metadata was set first, yet the etag is expected, so the order
  // is that of the schema and not of assignment.
  item.mutable_etag()->set_value(kInvalid);
  EXPECT_EQ(zorv::proto::ApiRequestCheck()->Check(item).text(),
            Refused("zorv.proto.common.v1.Etag.value"));
}

TEST(RequestCheckTest, ChecksNestedAndRepeatedTextButNeverBytes) {
  for (const auto& check : {zorv::proto::ApiRequestCheck(), zorv::RequestCheck::Reflective()}) {
    zorv::proto::runtime::v1::SaveStateRequest save;
    save.set_store_name("st");
    save.add_states()->set_key("a");
    auto* item = save.add_states();
    item->set_key("b");
    item->set_value("\xff\xfe");
    (*item->mutable_metadata())["m"] = "v";
    // The invalid bytes sit in value, which may hold any bytes, so the request passes.
    EXPECT_FALSE(check->Check(save));

    // An overlong form: c0 af would decode to 0x2f, a slash, in two bytes where one is enough, and
    // UTF-8 forbids that.
    item->mutable_etag()->set_value("\xc0\xaf");
    EXPECT_EQ(check->Check(save).text(), Refused("zorv.proto.common.v1.Etag.value"));

    zorv::proto::runtime::v1::GetBulkStateRequest bulk;
    bulk.add_keys("a");
    // ed a0 80 would decode to U+D800, a surrogate, which UTF-8 excludes. It is the second key, so
    // the check has to go past the valid first one.
    bulk.add_keys("\xed\xa0\x80");
    EXPECT_EQ(check->Check(bulk).text(), Refused("zorv.proto.runtime.v1.GetBulkStateRequest.keys"));
  }
}

// {"a": "fine", "b": {"c": ["x", <last>]}}
pb::Struct Nested(const std::string& last) {
  pb::Struct outer;
  auto& fields = *outer.mutable_fields();
  fields["a"].set_string_value("fine");
  auto& inner = *fields["b"].mutable_struct_value()->mutable_fields();
  auto& list = *inner["c"].mutable_list_value();
  list.add_values()->set_string_value("x");
  // The text to check lies behind two Structs and a ListValue, as the last element, so the check
  // has to follow the recursion to its end.
  list.add_values()->set_string_value(last);
  return outer;
}

TEST(RequestCheckTest, ReadsTypesOutsideTheAPIByReflectionRecursiveOnesToo) {
  for (const auto& check : {zorv::proto::ApiRequestCheck(), zorv::RequestCheck::Reflective()}) {
    EXPECT_FALSE(check->Check(Nested("y")));
    EXPECT_EQ(check->Check(Nested("\xff")).text(), Refused("google.protobuf.Value.string_value"));
  }
}

// Each allocation of a type's first check fails in turn, in one process: the
// checks after it refuse the same field all the same.
TEST(RequestCheckTest, RefusesTheSameFieldAfterAFirstCheckThatFailedToAllocate) {
  zorv::proto::runtime::v1::GetStateRequest request;
  request.set_key("bad \xff key");
  (*request.mutable_metadata())["m"] = "v";
  bool failed = true;
  long failures = 0;
  // Round n makes the nth allocation fail. The loop ends with the first round in which nothing
  // fails, when n has passed the last allocation of the check.
  for (long n = 1; failed; ++n) {
    failed = false;
    allocations::FailAfter(n);
    try {
      (void)zorv::proto::ApiRequestCheck()->Check(request);
    } catch (const std::bad_alloc&) {
      failed = true;
      ++failures;
    }
    // Switched off before the expectations, which allocate memory themselves.
    allocations::FailAfter(0);
    EXPECT_EQ(zorv::proto::ApiRequestCheck()->Check(request).text(),
              Refused("zorv.proto.runtime.v1.GetStateRequest.key"))
        << "after failing allocation " << n;
    // The second request has a valid key field and an invalid map key, so a check left half built
    // by the failure would show up in either field.
    request.mutable_metadata()->clear();
    (*request.mutable_metadata())["bad \xff"] = "v";
    request.set_key("fine");
    EXPECT_EQ(zorv::proto::ApiRequestCheck()->Check(request).text(),
              Refused("zorv.proto.runtime.v1.GetStateRequest.MetadataEntry.key"))
        << "after failing allocation " << n;
    // Restores the bad key for the next round. The metadata keeps its invalid entry, but key is
    // still the field expected there, as it is reported first.
    request.set_key("bad \xff key");
  }
  // Without a single failure the loop would have shown nothing.
  EXPECT_GT(failures, 0);
}

// Allocations made by checking a GetStateRequest with `entries` metadata
// entries, the last one invalid.
std::size_t AllocationsOfCheck(std::size_t entries) {
  zorv::proto::runtime::v1::GetStateRequest request;
  request.set_store_name("statestore");
  request.set_key("key");
  auto& metadata = *request.mutable_metadata();
  // Written as i + 1 so that 0 entries cannot wrap around. For 16 entries it adds 15 valid ones,
  // and the invalid one below makes 16.
  for (std::size_t i = 0; i + 1 < entries; ++i) {
    // Strings this long do not fit the small buffer inside std::string, so copying an entry would
    // allocate and show in the count.
    metadata["a metadata key longer than fifteen bytes " + std::to_string(i)] =
        "a value longer than fifteen bytes";
  }
  metadata["last"] = kInvalid;
  const auto check = zorv::proto::ApiRequestCheck();
  EXPECT_TRUE(check->Check(request));  // first use made the table
  const std::size_t before = allocations::Count();
  const zorv::Error err = check->Check(request);
  // Taken before the text is compared, because building the expected string allocates as well.
  const std::size_t made = allocations::Count() - before;
  EXPECT_EQ(err.text(), Refused("zorv.proto.runtime.v1.GetStateRequest.MetadataEntry.value"));
  return made;
}

TEST(RequestCheckTest, CopiesNoMapEntry) {
  const std::size_t few = AllocationsOfCheck(16);
  const std::size_t many = AllocationsOfCheck(10000);
  // Equal counts for 16 and 10000 entries mean the cost does not grow with the map; a copy for
  // each entry read would drive them apart.
  EXPECT_EQ(few, many);
  // The error value itself and its text: a small constant.
  EXPECT_LT(many, 16U);
}

}  // namespace
