/*
 * Turns both secret lookups into failed Results without asking a store.
 */
#include "client/client.h"

// Placeholders until the secrets operations are built.

namespace zorv::client {

Result<StringMap> GRPCClient::GetSecret(const CallContext&, const std::string&, const std::string&,
                                        const StringMap&) {
  return std::unexpected(Error::New("GetSecret is not implemented yet"));
}

Result<std::map<std::string, StringMap>> GRPCClient::GetBulkSecret(const CallContext&,
                                                                   const std::string&,
                                                                   const StringMap&) {
  // The Result holds an error and no map, so a caller must test it before reading; an empty map
  // would look like a store without secrets.
  return std::unexpected(Error::New("GetBulkSecret is not implemented yet"));
}

}  // namespace zorv::client
