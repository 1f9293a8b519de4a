#pragma once

#include <google/protobuf/message_lite.h>

#include <zorv/platform/error.h>

namespace zorv::proto {

// Checks every set string field of `message`, in nested messages, repeated
// fields and map entries too, before the message is sent. The first one whose
// text is not valid UTF-8 gives a status error of code Internal naming the
// field: string field "zorv.proto.common.v1.StateItem.key" contains invalid
// UTF-8. Bytes fields are never examined; neither is a message without
// reflection.
Error CheckStringFields(const google::protobuf::MessageLite& message);

}  // namespace zorv::proto
