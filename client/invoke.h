#pragma once

#include <string>
#include <utility>

#include "platform/error.h"
#include "zorv/proto/common/v1/common.pb.h"

namespace zorv::client {

// The caller's payload for InvokeMethodWithContent.
struct DataContent {
  std::string Data;
  std::string ContentType;
};

// Helpers of the invocation operations.
Error hasRequiredInvokeArgs(const std::string& appID, const std::string& methodName,
                            const std::string& verb);
// Splits at the first "?": the method and the query string.
std::pair<std::string, std::string> extractMethodAndQuery(const std::string& name);
proto::common::v1::HTTPExtension queryAndVerbToHTTPExtension(const std::string& query,
                                                             const std::string& verb);

}  // namespace zorv::client
