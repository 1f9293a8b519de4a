/*
 * Drives the secret calls of the client against a fake sidecar and checks both directions of the
 * exchange. The fixture supplies the client, the call context and the sidecar: a test first sets a
 * reply or a failure under a method name, then calls the client, then compares the returned value,
 * the error or the recorded request. GetSecret gives one map of strings, while GetBulkSecret gives
 * a map of such maps keyed by secret name. Replies have to be set before the call that is to
 * receive them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

namespace zorv::client {
namespace {

namespace rt = proto::runtime::v1;
using clienttest::SameMessage;
using clienttest::SidecarDown;
using clienttest::WrapsSidecarDown;

using SecretMaps = std::map<std::string, StringMap>;

using SecretTest = clienttest::SidecarTest;

// The case with both arguments empty fixes the order of the checks: it must report the store name,
// not the key.
TEST_F(SecretTest, ChecksStoreNameThenKey) {
  struct Case {
    std::string storeName, key, want;
  };
  const std::vector<Case> cases = {
      {"", "", "nil storeName"},
      {"", "db-password", "nil storeName"},
      {"vault", "", "nil key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("GetSecret(\"" + c.storeName + "\", \"" + c.key + "\")");
    const auto secret = client->GetSecret(ctx, c.storeName, c.key, {});
    // The assertion stops the test here because error() below may be read only when there is no
    // value.
    ASSERT_FALSE(secret.has_value());
    EXPECT_EQ(secret.error().text(), c.want);
    EXPECT_TRUE(secret.error().has_stack());
  }

  const auto secrets = client->GetBulkSecret(ctx, "", {});
  ASSERT_FALSE(secrets.has_value());
  EXPECT_EQ(secrets.error().text(), "nil storeName");

  // Covers the three single calls and the bulk call above: an empty argument is refused before a
  // request goes out.
  EXPECT_TRUE(sidecar.Calls().empty());
}

TEST_F(SecretTest, SendsStoreKeyAndMetadata) {
  // Empty replies are enough, since only the requests that reach the sidecar are compared here.
  sidecar.SetReply("GetSecret", rt::GetSecretResponse());
  sidecar.SetReply("GetBulkSecret", rt::GetBulkSecretResponse());
  const StringMap meta{{"version", "2"}};
  ASSERT_TRUE(client->GetSecret(ctx, "vault", "db", meta).has_value());
  ASSERT_TRUE(client->GetBulkSecret(ctx, "vault", meta).has_value());

  rt::GetSecretRequest wantOne;
  wantOne.set_store_name("vault");
  wantOne.set_key("db");
  (*wantOne.mutable_metadata())["version"] = "2";
  EXPECT_TRUE(SameMessage(wantOne, OnlyRequest<rt::GetSecretRequest>("GetSecret")));

  rt::GetBulkSecretRequest wantAll;
  wantAll.set_store_name("vault");
  (*wantAll.mutable_metadata())["version"] = "2";
  EXPECT_TRUE(SameMessage(wantAll, OnlyRequest<rt::GetBulkSecretRequest>("GetBulkSecret")));
}

TEST_F(SecretTest, ReturnsTheSecretsValues) {
  rt::GetSecretResponse two;
  (*two.mutable_data())["user"] = "admin";
  (*two.mutable_data())["password"] = "s3cret";
  struct Case {
    std::string name;
    rt::GetSecretResponse reply;
    StringMap want;
  };
  const std::vector<Case> cases = {
      {"two values", two, {{"user", "admin"}, {"password", "s3cret"}}},
      {"no values", rt::GetSecretResponse(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The new reply must be in place before the call below, or this pass would not be reading its
    // own case.
    sidecar.SetReply("GetSecret", c.reply);
    const auto secret = client->GetSecret(ctx, "vault", "db", {});
    ASSERT_TRUE(secret.has_value()) << secret.error().text();
    EXPECT_EQ(*secret, c.want);
  }
}

// Indexing the reply map by name creates the entry even when there are no values, so {"db", {}}
// becomes a secret named db without values, not a missing secret.
rt::GetBulkSecretResponse BulkReply(const SecretMaps& secrets) {
  rt::GetBulkSecretResponse reply;
  for (const auto& [name, values] : secrets) {
    auto& secret = (*reply.mutable_data())[name];
    secret.mutable_secrets()->insert(values.begin(), values.end());
  }
  return reply;
}

TEST_F(SecretTest, ReturnsEverySecretOfTheStore) {
  const std::vector<SecretMaps> cases = {
      {},
      {{"db", {}}},
      {{"db", {{"user", "admin"}, {"password", "s3cret"}}}, {"api", {{"key", "k1"}}}},
  };
  for (const auto& want : cases) {
    SCOPED_TRACE(BulkReply(want).ShortDebugString());
    sidecar.SetReply("GetBulkSecret", BulkReply(want));
    const auto secrets = client->GetBulkSecret(ctx, "vault", {});
    ASSERT_TRUE(secrets.has_value()) << secrets.error().text();
    EXPECT_EQ(*secrets, want);
  }
}

// The first result is altered in two ways, one value overwritten and one secret added. A second
// call without a new SetReply must still give the stored map, so neither change may reach what
// later calls return.
TEST_F(SecretTest, ChangingTheResultLeavesTheReplyAsItWas) {
  const SecretMaps stored{{"db", {{"user", "admin"}}}};
  sidecar.SetReply("GetBulkSecret", BulkReply(stored));

  auto first = client->GetBulkSecret(ctx, "vault", {});
  ASSERT_TRUE(first.has_value()) << first.error().text();
  (*first)["db"]["user"] = "changed";
  (*first)["added"] = {{"k", "v"}};

  const auto second = client->GetBulkSecret(ctx, "vault", {});
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_EQ(*second, stored);
}

// Both calls must keep the sidecar's error inside their own and put the same message on it.
TEST_F(SecretTest, FailedCallIsWrapped) {
  sidecar.FailWith("GetSecret", SidecarDown());
  sidecar.FailWith("GetBulkSecret", SidecarDown());

  const auto secret = client->GetSecret(ctx, "vault", "db", {});
  ASSERT_FALSE(secret.has_value());
  EXPECT_TRUE(WrapsSidecarDown(secret.error(), "error invoking service"));

  const auto secrets = client->GetBulkSecret(ctx, "vault", {});
  ASSERT_FALSE(secrets.has_value());
  EXPECT_TRUE(WrapsSidecarDown(secrets.error(), "error invoking service"));
}

}  // namespace
}  // namespace zorv::client
