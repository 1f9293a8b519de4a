// The demo's own binary has every start-up object ready before main.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/demo/process.h"

namespace {

TEST(DemoStartUpTest, AllThreeFilesAndTheTenTablesAreReadyBeforeMain) {
  // AddressSanitizer refuses to run when a preloaded library comes before its
  // runtime, as the probe does. Should the probe not take over, the demo's
  // calls fail at once on a port where nothing listens.
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(asan_options ? asan_options : "") + ":verify_asan_link_order=0";
  const demotest::ProcessResult result =
      demotest::RunProcess(ZORV_DEMO_PATH, {{"LD_PRELOAD", ZORV_START_UP_PROBE_PATH},
                                            {"ASAN_OPTIONS", options},
                                            {"ZORV_GRPC_PORT", "1"}});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            "zorv/proto/common/v1/common.proto: registered, File_ set\n"
            "zorv/proto/runtime/v1/appcallback.proto: registered, File_ set\n"
            "zorv/proto/runtime/v1/zorv.proto: registered, File_ set\n"
            "HTTPExtension_Verb_name: 9\n"
            "HTTPExtension_Verb_value: 9\n"
            "StateOptions_StateConcurrency_name: 3\n"
            "StateOptions_StateConcurrency_value: 3\n"
            "StateOptions_StateConsistency_name: 3\n"
            "StateOptions_StateConsistency_value: 3\n"
            "TopicEventResponse_TopicEventResponseStatus_name: 3\n"
            "TopicEventResponse_TopicEventResponseStatus_value: 3\n"
            "BindingEventResponse_BindingEventConcurrency_name: 2\n"
            "BindingEventResponse_BindingEventConcurrency_value: 2\n");
}

}  // namespace
