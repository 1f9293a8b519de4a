/*
 * Answers the bulk and transactional state calls with a fixed error each: the parameters are
 * unnamed and unread, and no request is sent, so the outcome is the same for any input.
 */
#include "client/client.h"

// Placeholders until the bulk and transactional state operations are built.

namespace zorv::client {

Result<std::vector<BulkStateItem>> GRPCClient::GetBulkState(const CallContext&, const std::string&,
                                                            const std::vector<std::string>&,
                                                            const StringMap&, std::int32_t) {
  // std::unexpected puts the Error on the failure side of the Result; an empty key list ends here
  // too, not in an empty vector.
  return std::unexpected(Error::New("GetBulkState is not implemented yet"));
}

Error GRPCClient::DeleteBulkState(const CallContext&, const std::string&,
                                  const std::vector<std::string>&) {
  return Error::New("DeleteBulkState is not implemented yet");
}

Error GRPCClient::DeleteBulkStateItems(const CallContext&, const std::string&,
                                       const std::vector<DeleteStateItem>&) {
  return Error::New("DeleteBulkStateItems is not implemented yet");
}

Error GRPCClient::ExecuteStateTransaction(const CallContext&, const std::string&, const StringMap&,
                                          const std::vector<StateOperation>&) {
  // An empty operation list gets this error as well, rather than counting as a transaction with
  // nothing to do.
  return Error::New("ExecuteStateTransaction is not implemented yet");
}

}  // namespace zorv::client
