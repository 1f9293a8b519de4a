/*
 * Rejects both publishing calls with a fixed error, whatever the arguments, and sends no event.
 */
#include "client/client.h"

// Placeholders until the publishing operations are built.

namespace zorv::client {

Error GRPCClient::PublishEvent(const CallContext&, const std::string&, const std::string&,
                               const std::string&) {
  return Error::New("PublishEvent is not implemented yet");
}

Error GRPCClient::PublishEventfromCustomContent(const CallContext&, const std::string&,
                                                const std::string&, const JSONValue&) {
  // The JSON value is not encoded first, so one that cannot be encoded gets this same error.
  return Error::New("PublishEventfromCustomContent is not implemented yet");
}

}  // namespace zorv::client
