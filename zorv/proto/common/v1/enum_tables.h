#pragma once

#include <zorv/proto/enum_table.h>

namespace zorv::proto::common::v1 {

// Filled before main in this order; read-only afterwards.
extern const EnumNameTable HTTPExtension_Verb_name;
extern const EnumValueTable HTTPExtension_Verb_value;
extern const EnumNameTable StateOptions_StateConcurrency_name;
extern const EnumValueTable StateOptions_StateConcurrency_value;
extern const EnumNameTable StateOptions_StateConsistency_name;
extern const EnumValueTable StateOptions_StateConsistency_value;

}  // namespace zorv::proto::common::v1
