#pragma once

#include <zorv/proto/enum_table.h>

namespace zorv::proto::runtime::v1 {

// Filled before main in this order; read-only afterwards.
extern const EnumNameTable TopicEventResponse_TopicEventResponseStatus_name;
extern const EnumValueTable TopicEventResponse_TopicEventResponseStatus_value;
extern const EnumNameTable BindingEventResponse_BindingEventConcurrency_name;
extern const EnumValueTable BindingEventResponse_BindingEventConcurrency_value;

}  // namespace zorv::proto::runtime::v1
