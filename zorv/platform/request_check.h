#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/message_lite.h>

#include <memory>
#include <span>
#include <unordered_map>

#include <zorv/platform/error.h>

namespace zorv {

// The first string field of a message, in declaration order and depth first,
// whose text is not valid UTF-8; null when there is none.
using FirstInvalidUTF8Fn =
    const google::protobuf::FieldDescriptor* (*)(const google::protobuf::Message&);

// The same, read through protobuf's reflection for a message of any type.
// Bytes fields are never examined. Reflection reads a map through its
// repeated view, which protobuf builds by copying every entry into the
// message: typed checks (RequestCheck's table) read maps in place.
const google::protobuf::FieldDescriptor* FirstInvalidUTF8ByReflection(
    const google::protobuf::Message& message);

// What a connection checks of a request before any of it is sent: that its
// encoded size fits what protobuf and gRPC carry, and that every string field
// holds valid UTF-8. Immutable once made, so calls read it without a lock.
class RequestCheck {
 public:
  // The typed check of one message type.
  struct Typed {
    const google::protobuf::Descriptor* type;
    FirstInvalidUTF8Fn first_invalid;
  };

  // Reads the types in `typed` through their typed checks and every other
  // type through reflection.
  explicit RequestCheck(std::span<const Typed> typed = {});

  // The check that knows no type of its own: reflection for every message.
  static std::shared_ptr<const RequestCheck> Reflective();

  // ResourceExhausted when `request` encodes to more than INT_MAX bytes
  // ("trying to send message larger than max (<size> vs. 2147483647)"),
  // Internal naming the first string field that is not valid UTF-8
  // ("string field \"<full name>\" contains invalid UTF-8"). A message of a
  // lite type has no descriptor: only its size is checked. Working out the
  // size leaves it cached in the message, for serializing it next.
  Error Check(const google::protobuf::MessageLite& request) const;

 private:
  std::unordered_map<const google::protobuf::Descriptor*, FirstInvalidUTF8Fn> typed_;
};

}  // namespace zorv
