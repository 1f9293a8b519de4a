#include "client/client.h"

// Placeholders until the output bindings operations are built.

namespace zorv::client {

Result<BindingEvent> GRPCClient::InvokeBinding(const CallContext&, const InvokeBindingRequest*) {
  return std::unexpected(Error::New("InvokeBinding is not implemented yet"));
}

Error GRPCClient::InvokeOutputBinding(const CallContext&, const InvokeBindingRequest*) {
  return Error::New("InvokeOutputBinding is not implemented yet");
}

}  // namespace zorv::client
