// Preloaded into the order state demo, this probe takes the place of the
// demo's main: it runs after every static initialiser of the demo's binary and
// before main, reports the start-up objects as that binary holds them, and
// ends the process. It refers to them by name and is resolved against the
// demo's exported symbols, so a start-up object that the demo lacks stops the
// loader before anything runs.
#include <dlfcn.h>
#include <google/protobuf/descriptor.h>
#include <unistd.h>

#include <cstdio>

#include <zorv/proto/common/v1/common_file.h>
#include <zorv/proto/common/v1/enum_tables.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>
#include <zorv/proto/runtime/v1/enum_tables.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

namespace {

namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;

void ReportFile(const char* path, const google::protobuf::FileDescriptor* file) {
  const auto* registered = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(path);
  const char* state = file == nullptr      ? "unset"
                      : file == registered ? "set"
                                           : "not the registered one";
  std::printf("%s: %s, File_ %s\n", path, registered ? "registered" : "not registered", state);
}

template <typename Table>
void ReportTable(const char* name, const Table& table) {
  std::printf("%s: %zu\n", name, table.size());
}

int ReportStartUp(int, char**, char**) {
  ReportFile("zorv/proto/common/v1/common.proto", common::File_zorv_proto_common_v1_common_proto);
  ReportFile("zorv/proto/runtime/v1/appcallback.proto",
             runtime::File_zorv_proto_runtime_v1_appcallback_proto);
  ReportFile("zorv/proto/runtime/v1/zorv.proto", runtime::File_zorv_proto_runtime_v1_zorv_proto);
  ReportTable("HTTPExtension_Verb_name", common::HTTPExtension_Verb_name);
  ReportTable("HTTPExtension_Verb_value", common::HTTPExtension_Verb_value);
  ReportTable("StateOptions_StateConcurrency_name", common::StateOptions_StateConcurrency_name);
  ReportTable("StateOptions_StateConcurrency_value", common::StateOptions_StateConcurrency_value);
  ReportTable("StateOptions_StateConsistency_name", common::StateOptions_StateConsistency_name);
  ReportTable("StateOptions_StateConsistency_value", common::StateOptions_StateConsistency_value);
  ReportTable("TopicEventResponse_TopicEventResponseStatus_name",
              runtime::TopicEventResponse_TopicEventResponseStatus_name);
  ReportTable("TopicEventResponse_TopicEventResponseStatus_value",
              runtime::TopicEventResponse_TopicEventResponseStatus_value);
  ReportTable("BindingEventResponse_BindingEventConcurrency_name",
              runtime::BindingEventResponse_BindingEventConcurrency_name);
  ReportTable("BindingEventResponse_BindingEventConcurrency_value",
              runtime::BindingEventResponse_BindingEventConcurrency_value);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

// glibc's start of every program: it runs the program's static initialisers,
// then the main it is given.
extern "C" int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv,
                                 void (*init)(), void (*fini)(), void (*rtld_fini)(),
                                 void* stack_end) {
  static_cast<void>(main);
  using Start = decltype(&__libc_start_main);
  const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  return start(&ReportStartUp, argc, argv, init, fini, rtld_fini, stack_end);
}
