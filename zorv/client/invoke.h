#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <zorv/platform/error.h>
#include <zorv/proto/common/v1/common.pb.h>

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
// The extension for `verb` upper-cased and looked up in the verb table, with
// `query`; an empty extension (NONE, no query string) for an unknown verb.
proto::common::v1::HTTPExtension queryAndVerbToHTTPExtension(const std::string& query,
                                                             const std::string& verb);
// Every letter of `text` in its upper-case form by the simple Unicode case
// mapping; bytes that are not valid UTF-8 stay as they are.
std::string toUpperText(std::string_view text);

}  // namespace zorv::client
