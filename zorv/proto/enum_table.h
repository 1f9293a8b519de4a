// Internal to the zorv library: use its table types through the enum_tables.h headers.
#pragma once

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <map>
#include <string>

namespace zorv::proto {

// Number-to-name and name-to-number tables of an enumeration, holding exactly
// the values that its descriptor declares.
using EnumNameTable = std::map<std::int32_t, std::string>;
using EnumValueTable = std::map<std::string, std::int32_t>;

EnumNameTable MakeEnumNameTable(const google::protobuf::EnumDescriptor* descriptor);
EnumValueTable MakeEnumValueTable(const google::protobuf::EnumDescriptor* descriptor);

}  // namespace zorv::proto
