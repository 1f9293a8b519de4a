// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <google/protobuf/message.h>

#include <concepts>

#include <zorv/platform/error.h>

namespace zorv::proto {

namespace string_fields {

// What the check reads of one message type, made once per type.
struct TypePlan;
const TypePlan& PlanOf(const google::protobuf::Message& message);
Error Check(const google::protobuf::Message& message, const TypePlan& plan);

}  // namespace string_fields

template <typename M>
concept GeneratedMessage = std::derived_from<M, google::protobuf::Message> && requires {
  M::default_instance();
};

// Checks every set string field of `message`, in nested messages, repeated
// fields and map entries too, before the message is sent. The first one whose
// text is not valid UTF-8 gives a status error of code Internal naming the
// field: string field "zorv.proto.common.v1.StateItem.key" contains invalid
// UTF-8. Bytes fields are never examined. What to read of a type is found
// once, not on every call.
template <GeneratedMessage M>
Error CheckStringFields(const M& message) {
  static const string_fields::TypePlan& plan = string_fields::PlanOf(M::default_instance());
  return string_fields::Check(message, plan);
}

}  // namespace zorv::proto
