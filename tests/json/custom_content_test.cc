#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/json/deep_values.h"

#include <zorv/client/client.h>

namespace zorv::client {
namespace {

namespace common = proto::common::v1;
namespace runtime = proto::runtime::v1;

// A record whose bytes go out as Base64 and whose name as text.
struct Attachment {
  std::string name;
  std::vector<std::uint8_t> data;
};
void to_json(nlohmann::json& j, const Attachment& a) {
  j = {{"data", nlohmann::json::binary(a.data)}, {"name", a.name}};
}

// A record that builds a deep value in place of its own.
struct DeepRecord {};
void to_json(nlohmann::json& j, const DeepRecord&) { j = jsontest::DeepObjects().build(); }

// Both custom-content operations against a sidecar that answers every call.
class CustomContentTest : public clienttest::SidecarTest {
 protected:
  void SetUp() override {
    SidecarTest::SetUp();
    sidecar.SetReply("InvokeService", common::InvokeResponse());
  }

  // `content` reaches the sidecar as the text `want` through both operations.
  // The texts run to megabytes, so only their sizes are printed.
  template <typename Content>
  void ExpectSentAs(const Content& content, const std::string& want) {
    sidecar.ClearCalls();
    auto invoked =
        client->InvokeMethodWithCustomContent(ctx, "app", "m", "post", "application/json", content);
    ASSERT_TRUE(invoked) << invoked.error().text();
    const std::string invokeData =
        OnlyRequest<runtime::InvokeServiceRequest>("InvokeService").message().data().value();
    EXPECT_TRUE(invokeData == want) << "InvokeMethodWithCustomContent sent " << invokeData.size()
                                    << " bytes, want " << want.size();

    const Error err = client->PublishEventfromCustomContent(ctx, "messages", "orders", content);
    ASSERT_FALSE(err) << err.text();
    const std::string publishData =
        OnlyRequest<runtime::PublishEventRequest>("PublishEvent").data();
    EXPECT_TRUE(publishData == want) << "PublishEventfromCustomContent sent " << publishData.size()
                                     << " bytes, want " << want.size();
  }
};

TEST_F(CustomContentTest, ByteListsGoOutAsBase64Strings) {
  const std::vector<std::uint8_t> octets{0x00, 0xff, 0x41};
  const std::vector<std::byte> bytes{std::byte{0x00}, std::byte{0xff}, std::byte{0x41}};
  {
    SCOPED_TRACE("std::vector<std::uint8_t>");
    ExpectSentAs(octets, R"("AP9B")");
  }
  {
    SCOPED_TRACE("std::vector<std::byte>");
    ExpectSentAs(bytes, R"("AP9B")");
  }
  {
    SCOPED_TRACE("std::span<const std::byte>");
    ExpectSentAs(std::span<const std::byte>(bytes), R"("AP9B")");
  }
  {
    SCOPED_TRACE("std::span<const std::uint8_t>, padded");
    ExpectSentAs(std::span<const std::uint8_t>(octets).first(2), R"("AP8=")");
  }
  {
    SCOPED_TRACE("empty list");
    ExpectSentAs(std::vector<std::uint8_t>{}, R"("")");
  }
  {
    SCOPED_TRACE("binary inside a to_json");
    ExpectSentAs(Attachment{"a<b", octets}, R"({"data":"AP9B","name":"a\u003cb"})");
  }
  {
    SCOPED_TRACE("std::string stays text");
    ExpectSentAs(std::string("AP9B"), R"("AP9B")");
  }
}

class CustomContentDeepTest : public CustomContentTest,
                              public ::testing::WithParamInterface<jsontest::DeepCase> {};

// The value is moved into a JSONValue once and then passed by reference.
TEST_P(CustomContentDeepTest, SendsEveryLevel) {
  const JSONValue value(GetParam().build());
  ExpectSentAs(value, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Deep, CustomContentDeepTest,
                         ::testing::Values(jsontest::DeepArrays(), jsontest::DeepObjects(),
                                           jsontest::DeepWithMembersAfter()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(CustomContentTest, DeepValueOfATypeWithToJSON) {
  ExpectSentAs(DeepRecord{}, jsontest::DeepObjects().want);
}

}  // namespace
}  // namespace zorv::client
