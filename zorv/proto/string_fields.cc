#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <zorv/platform/utf8.h>
#include <zorv/proto/string_fields.h>

namespace zorv::proto {
namespace string_fields {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// What the check reads of one message type: the fields that are strings or
// messages which may hold strings, in declaration order. A map is one of
// them, read as its repeated entries.
struct TypePlan {
  struct Field {
    const FieldDescriptor* descriptor;
    bool repeated;
    const TypePlan* message;  // null for a string field
  };
  const Reflection* reflection = nullptr;
  std::vector<Field> fields;
  bool complete = false;
};

namespace {

// The plans of every type met so far, made once per type: the descriptor
// calls behind them are slow enough to matter on a hot path.
class TypePlans {
 public:
  const TypePlan& For(const Message& message) {
    const Descriptor* type = message.GetDescriptor();
    {
      std::shared_lock lock(mutex_);
      if (auto found = plans_.find(type); found != plans_.end()) return *found->second;
    }
    std::unique_lock lock(mutex_);
    return Make(*type, *message.GetReflection());
  }

 private:
  const TypePlan& Make(const Descriptor& type, const Reflection& reflection) {
    auto [slot, added] = plans_.try_emplace(&type);
    if (!added) return *slot->second;
    slot->second = std::make_unique<TypePlan>();
    TypePlan& plan = *slot->second;
    plan.reflection = &reflection;
    for (int i = 0; i < type.field_count(); ++i) {
      const FieldDescriptor& field = *type.field(i);
      if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        if (const TypePlan* nested = PlanOfField(field, reflection)) {
          plan.fields.push_back({&field, field.is_repeated(), nested});
        }
      } else if (field.type() == FieldDescriptor::TYPE_STRING) {
        plan.fields.push_back({&field, field.is_repeated(), nullptr});
      }
    }
    plan.complete = true;
    return plan;
  }

  // The plan of a message field's type; null when that type holds no strings.
  const TypePlan* PlanOfField(const FieldDescriptor& field, const Reflection& reflection) {
    const Message* prototype = reflection.GetMessageFactory()->GetPrototype(field.message_type());
    const TypePlan& nested = Make(*field.message_type(), *prototype->GetReflection());
    // A type still being made (a recursive one) may yet hold strings.
    return nested.complete && nested.fields.empty() ? nullptr : &nested;
  }

  std::shared_mutex mutex_;
  std::unordered_map<const Descriptor*, std::unique_ptr<TypePlan>> plans_;
};

TypePlans& Plans() {
  static TypePlans plans;
  return plans;
}

const FieldDescriptor* FirstInvalidField(const Message& message, const TypePlan& plan);

// The elements of a repeated field, reached with one reflection call rather
// than one per element; the replacement that protobuf suggests copies every
// string.
template <typename Element>
const google::protobuf::RepeatedPtrField<Element>& Elements(const Message& message,
                                                            const TypePlan& plan,
                                                            const FieldDescriptor& field) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return plan.reflection->GetRepeatedPtrField<Element>(message, &field);
#pragma GCC diagnostic pop
}

const FieldDescriptor* FirstInvalidInRepeated(const Message& message, const TypePlan& plan,
                                              const TypePlan::Field& field) {
  if (plan.reflection->FieldSize(message, field.descriptor) == 0) return nullptr;
  if (field.message == nullptr) {
    for (const std::string& text : Elements<std::string>(message, plan, *field.descriptor)) {
      if (!IsValidUTF8(text)) return field.descriptor;
    }
    return nullptr;
  }
  for (const Message& element : Elements<Message>(message, plan, *field.descriptor)) {
    if (const auto* invalid = FirstInvalidField(element, *field.message)) return invalid;
  }
  return nullptr;
}

const FieldDescriptor* FirstInvalidIn(const Message& message, const TypePlan& plan,
                                      const TypePlan::Field& field) {
  if (field.repeated) return FirstInvalidInRepeated(message, plan, field);
  const Reflection& reflection = *plan.reflection;
  if (field.message != nullptr) {
    if (!reflection.HasField(message, field.descriptor)) return nullptr;
    return FirstInvalidField(reflection.GetMessage(message, field.descriptor), *field.message);
  }
  std::string scratch;
  const std::string& text = reflection.GetStringReference(message, field.descriptor, &scratch);
  return IsValidUTF8(text) ? nullptr : field.descriptor;
}

const FieldDescriptor* FirstInvalidField(const Message& message, const TypePlan& plan) {
  for (const TypePlan::Field& field : plan.fields) {
    if (const auto* invalid = FirstInvalidIn(message, plan, field)) return invalid;
  }
  return nullptr;
}

}  // namespace

const TypePlan& PlanOf(const Message& message) { return Plans().For(message); }

Error Check(const Message& message, const TypePlan& plan) {
  const FieldDescriptor* invalid = FirstInvalidField(message, plan);
  if (invalid == nullptr) return {};
  return Error::FromStatus(grpc::StatusCode::INTERNAL,
                           "string field \"" + invalid->full_name() + "\" contains invalid UTF-8");
}

}  // namespace string_fields

}  // namespace zorv::proto
