#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/enum_tables.h>

namespace zorv::proto::runtime::v1 {

const EnumNameTable TopicEventResponse_TopicEventResponseStatus_name =
    MakeEnumNameTable(TopicEventResponse_TopicEventResponseStatus_descriptor());
const EnumValueTable TopicEventResponse_TopicEventResponseStatus_value =
    MakeEnumValueTable(TopicEventResponse_TopicEventResponseStatus_descriptor());
const EnumNameTable BindingEventResponse_BindingEventConcurrency_name =
    MakeEnumNameTable(BindingEventResponse_BindingEventConcurrency_descriptor());
const EnumValueTable BindingEventResponse_BindingEventConcurrency_value =
    MakeEnumValueTable(BindingEventResponse_BindingEventConcurrency_descriptor());

}  // namespace zorv::proto::runtime::v1
