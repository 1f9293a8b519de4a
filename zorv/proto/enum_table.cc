#include <zorv/proto/enum_table.h>

namespace zorv::proto {

EnumNameTable MakeEnumNameTable(const google::protobuf::EnumDescriptor* descriptor) {
  EnumNameTable table;
  for (int i = 0; i < descriptor->value_count(); ++i) {
    table.emplace(descriptor->value(i)->number(), descriptor->value(i)->name());
  }
  return table;
}

EnumValueTable MakeEnumValueTable(const google::protobuf::EnumDescriptor* descriptor) {
  EnumValueTable table;
  for (int i = 0; i < descriptor->value_count(); ++i) {
    table.emplace(descriptor->value(i)->name(), descriptor->value(i)->number());
  }
  return table;
}

}  // namespace zorv::proto
