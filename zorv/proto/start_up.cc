#include <zorv/proto/common/v1/common_file.h>
#include <zorv/proto/common/v1/enum_tables.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>
#include <zorv/proto/runtime/v1/enum_tables.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

// Referred to by every program that links the API, through its copy of
// start_up_anchor.cc (or the link options of zorv.pc): the linker then keeps
// this object and, through these references, every object whose initialisers
// register a schema file or fill an enumeration table, so that all of them run
// before main.
extern "C" {
extern const void* const zorv_proto_start_up_objects[];
const void* const zorv_proto_start_up_objects[] = {
    &zorv::proto::common::v1::File_zorv_proto_common_v1_common_proto,
    &zorv::proto::common::v1::HTTPExtension_Verb_name,
    &zorv::proto::runtime::v1::File_zorv_proto_runtime_v1_appcallback_proto,
    &zorv::proto::runtime::v1::File_zorv_proto_runtime_v1_zorv_proto,
    &zorv::proto::runtime::v1::TopicEventResponse_TopicEventResponseStatus_name,
};
}
