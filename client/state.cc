/*
 * Ends the single-key state calls, and the bulk save, with a fixed error each; nothing is read,
 * written or remembered between calls.
 */
#include "client/client.h"

// Placeholders until the single-key state operations are built.

namespace zorv::client {

Error GRPCClient::SaveState(const CallContext&, const std::string&, const std::string&,
                            const std::string&, const std::vector<StateOption>&) {
  // The Error is returned bare, and one that tests true means failure: the benchmark counts a save
  // as done only when `!client->SaveState(...)` holds.
  return Error::New("SaveState is not implemented yet");
}

Error GRPCClient::SaveBulkState(const CallContext&, const std::string&,
                                const std::vector<SetStateItem>*) {
  return Error::New("SaveBulkState is not implemented yet");
}

Result<StateItem> GRPCClient::GetState(const CallContext&, const std::string&, const std::string&) {
  // A failed Result, not an empty StateItem, keeps this apart from a key that holds no value.
  return std::unexpected(Error::New("GetState is not implemented yet"));
}

Result<StateItem> GRPCClient::GetStateWithConsistency(const CallContext&, const std::string&,
                                                      const std::string&, const StringMap&,
                                                      StateConsistency) {
  return std::unexpected(Error::New("GetStateWithConsistency is not implemented yet"));
}

Error GRPCClient::DeleteState(const CallContext&, const std::string&, const std::string&) {
  return Error::New("DeleteState is not implemented yet");
}

Error GRPCClient::DeleteStateWithETag(const CallContext&, const std::string&, const std::string&,
                                      const ETag*, const StringMap&, const StateOptions*) {
  // Neither pointer is looked at, so a null ETag or null options change nothing.
  return Error::New("DeleteStateWithETag is not implemented yet");
}

}  // namespace zorv::client
