/*
 * Fails each service invocation call at once with an error that names the method, without reading
 * the arguments or contacting a service.
 */
#include "client/client.h"

// Placeholders until the service invocation operations are built.

namespace zorv::client {

Result<std::string> GRPCClient::InvokeMethod(const CallContext&, const std::string&,
                                             const std::string&, const std::string&) {
  return std::unexpected(Error::New("InvokeMethod is not implemented yet"));
}

Result<std::string> GRPCClient::InvokeMethodWithContent(const CallContext&, const std::string&,
                                                        const std::string&, const std::string&,
                                                        const DataContent*) {
  // The content pointer is not dereferenced, so null gives the same error as a filled DataContent.
  return std::unexpected(Error::New("InvokeMethodWithContent is not implemented yet"));
}

Result<std::string> GRPCClient::InvokeMethodWithCustomContent(
    const CallContext&, const std::string&, const std::string&, const std::string&,
    const std::string&, const JSONValue&) {
  return std::unexpected(Error::New("InvokeMethodWithCustomContent is not implemented yet"));
}

Result<std::string> GRPCClient::invokeServiceWithRequest(
    const CallContext&, const proto::runtime::v1::InvokeServiceRequest*) {
  // The three methods above build their own errors and do not come through here, so a change to
  // this result leaves theirs as they are.
  return std::unexpected(Error::New("invokeServiceWithRequest is not implemented yet"));
}

}  // namespace zorv::client
