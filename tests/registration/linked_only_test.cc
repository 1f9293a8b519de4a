// A program that links the client but refers to nothing of it: every schema
// file is registered all the same, also the one that nothing calls.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace {

TEST(LinkedOnlyTest, EverySchemaFileIsRegistered) {
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  for (const char* path :
       {"zorv/proto/common/v1/common.proto", "zorv/proto/runtime/v1/appcallback.proto",
        "zorv/proto/runtime/v1/zorv.proto"}) {
    EXPECT_NE(pool->FindFileByName(path), nullptr) << path;
  }
}

}  // namespace
