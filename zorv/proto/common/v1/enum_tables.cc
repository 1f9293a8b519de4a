#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/common/v1/enum_tables.h>

namespace zorv::proto::common::v1 {

const EnumNameTable HTTPExtension_Verb_name = MakeEnumNameTable(HTTPExtension_Verb_descriptor());
const EnumValueTable HTTPExtension_Verb_value = MakeEnumValueTable(HTTPExtension_Verb_descriptor());
const EnumNameTable StateOptions_StateConcurrency_name =
    MakeEnumNameTable(StateOptions_StateConcurrency_descriptor());
const EnumValueTable StateOptions_StateConcurrency_value =
    MakeEnumValueTable(StateOptions_StateConcurrency_descriptor());
const EnumNameTable StateOptions_StateConsistency_name =
    MakeEnumNameTable(StateOptions_StateConsistency_descriptor());
const EnumValueTable StateOptions_StateConsistency_value =
    MakeEnumValueTable(StateOptions_StateConsistency_descriptor());

}  // namespace zorv::proto::common::v1
