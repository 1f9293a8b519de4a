#include <climits>
#include <string>
#include <utility>

#include <zorv/platform/request_check.h>
#include <zorv/platform/utf8.h>

namespace zorv {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

constexpr std::size_t kMaxMessageSize = INT_MAX;

const FieldDescriptor* FirstInvalidInStrings(const Message& message, const Reflection& reflection,
                                             const FieldDescriptor& field) {
  std::string scratch;
  if (!field.is_repeated()) {
    return IsValidUTF8(reflection.GetStringReference(message, &field, &scratch)) ? nullptr : &field;
  }
  const int size = reflection.FieldSize(message, &field);
  for (int i = 0; i < size; ++i) {
    if (!IsValidUTF8(reflection.GetRepeatedStringReference(message, &field, i, &scratch))) {
      return &field;
    }
  }
  return nullptr;
}

const FieldDescriptor* FirstInvalidInMessages(const Message& message, const Reflection& reflection,
                                              const FieldDescriptor& field) {
  if (!field.is_repeated()) {
    if (!reflection.HasField(message, &field)) return nullptr;
    return FirstInvalidUTF8ByReflection(reflection.GetMessage(message, &field));
  }
  const int size = reflection.FieldSize(message, &field);
  for (int i = 0; i < size; ++i) {
    const Message& element = reflection.GetRepeatedMessage(message, &field, i);
    if (const FieldDescriptor* invalid = FirstInvalidUTF8ByReflection(element)) return invalid;
  }
  return nullptr;
}

Error InvalidUTF8(const FieldDescriptor& field) {
  return Error::FromStatus(grpc::StatusCode::INTERNAL,
                           "string field \"" + field.full_name() + "\" contains invalid UTF-8");
}

Error TooLarge(std::size_t size) {
  return Error::FromStatus(grpc::StatusCode::RESOURCE_EXHAUSTED,
                           "trying to send message larger than max (" + std::to_string(size) +
                               " vs. " + std::to_string(kMaxMessageSize) + ")");
}

}  // namespace

const FieldDescriptor* FirstInvalidUTF8ByReflection(const Message& message) {
  const google::protobuf::Descriptor& type = *message.GetDescriptor();
  const Reflection& reflection = *message.GetReflection();
  for (int i = 0; i < type.field_count(); ++i) {
    const FieldDescriptor& field = *type.field(i);
    const FieldDescriptor* invalid = nullptr;
    if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      invalid = FirstInvalidInMessages(message, reflection, field);
    } else if (field.type() == FieldDescriptor::TYPE_STRING) {
      invalid = FirstInvalidInStrings(message, reflection, field);
    }
    if (invalid != nullptr) return invalid;
  }
  return nullptr;
}

RequestCheck::RequestCheck(std::span<const Typed> typed) {
  for (const Typed& check : typed) typed_.emplace(check.type, check.first_invalid);
}

std::shared_ptr<const RequestCheck> RequestCheck::Reflective() {
  static const auto reflective = std::make_shared<const RequestCheck>();
  return reflective;
}

Error RequestCheck::Check(const google::protobuf::MessageLite& request) const {
  if (const std::size_t size = request.ByteSizeLong(); size > kMaxMessageSize) {
    return TooLarge(size);
  }
  const auto* message = dynamic_cast<const Message*>(&request);
  if (message == nullptr) return {};
  const auto typed = typed_.find(message->GetDescriptor());
  const FieldDescriptor* invalid =
      typed != typed_.end() ? typed->second(*message) : FirstInvalidUTF8ByReflection(*message);
  return invalid != nullptr ? InvalidUTF8(*invalid) : Error();
}

}  // namespace zorv
