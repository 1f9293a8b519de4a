/*
 * Renders enum numbers and messages as text, with a fallback when the lookup or pointer gives
 * null.
 */
#include <zorv/proto/text.h>

namespace zorv::proto {

std::string EnumNumberText(const google::protobuf::EnumDescriptor& enumeration, int number) {
  // Where aliases share a number, the first one declared is found.
  const google::protobuf::EnumValueDescriptor* value = enumeration.FindValueByNumber(number);
  return value != nullptr ? value->name() : std::to_string(number);
}

std::string MessageText(const google::protobuf::Message* message) {
  return message != nullptr ? message->ShortDebugString() : "<nil>";
}

}  // namespace zorv::proto
