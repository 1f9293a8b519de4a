#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <zorv/platform/error.h>
#include <zorv/proto/common/v1/common.pb.h>

namespace zorv::client {

using StringMap = std::map<std::string, std::string>;

enum StateConcurrency : std::int64_t {
  StateConcurrencyUndefined = 0,
  StateConcurrencyFirstWrite = 1,
  StateConcurrencyLastWrite = 2,
};

enum StateConsistency : std::int64_t {
  StateConsistencyUndefined = 0,
  StateConsistencyEventual = 1,
  StateConsistencyStrong = 2,
};

// The kind of a transaction step.
enum OperationType : std::int64_t {
  StateOperationTypeUndefined = 0,
  StateOperationTypeUpsert = 1,
  StateOperationTypeDelete = 2,
};

// "first-write", "last-write", else "undefined".
std::string_view String(StateConcurrency c);
// "eventual", "strong", else "undefined".
std::string_view String(StateConsistency c);
// "upsert", "delete", else "undefined".
std::string_view String(OperationType t);

// The API enumeration value with the same number, cut to its low 32 bits.
proto::common::v1::StateOptions_StateConcurrency GetPBConcurrency(StateConcurrency c);
proto::common::v1::StateOptions_StateConsistency GetPBConsistency(StateConsistency c);

// An entity tag given by the caller.
struct ETag {
  std::string Value;
};

// How a write or a delete is carried out.
struct StateOptions {
  StateConcurrency Concurrency = StateConcurrencyUndefined;
  StateConsistency Consistency = StateConsistencyUndefined;
};

// Edits a StateOptions record in place.
using StateOption = std::function<void(StateOptions&)>;

// One entry read back.
struct StateItem {
  std::string Key;
  std::string Value;
  std::string Etag;
  StringMap Metadata;
};

// One entry to save.
struct SetStateItem {
  std::string Key;
  std::string Value;
  std::optional<ETag> Etag;
  StringMap Metadata;
  std::optional<StateOptions> Options;
};

// One entry returned by a bulk read.
struct BulkStateItem {
  std::string Key;
  std::string Value;
  std::string Etag;
  StringMap Metadata;
  std::string Error;
};

// One entry to delete in a bulk deletion. Value is never sent.
struct DeleteStateItem {
  std::string Key;
  std::string Value;
  std::optional<ETag> Etag;
  StringMap Metadata;
  std::optional<StateOptions> Options;
};

// One step of a state transaction.
struct StateOperation {
  OperationType Type = StateOperationTypeUndefined;
  SetStateItem Item;
};

// Helpers shared by the state operations.
proto::common::v1::StateOptions copyStateOptionDefaultPB();
StateOptions copyStateOptionDefault();
proto::common::v1::StateOptions toProtoStateOptions(const StateOptions* so);
proto::common::v1::StateOptions toProtoStateOptions(const std::optional<StateOptions>& so);
proto::common::v1::Etag toProtoEtag(const ETag& etag);
proto::common::v1::StateItem toProtoSaveStateItem(const SetStateItem& si);
// The text of a reply's string field, moved out of it: `value` is the field's
// value and `mutableField` gives it mutably. An empty field is not asked, as
// its mutable string would be made anew.
template <typename MutableField>
std::string takeText(const std::string& value, MutableField mutableField) {
  if (value.empty()) return {};
  return std::move(*mutableField());
}
// The entries of a reply's metadata map, their values moved out of it (the
// map's keys are const, so they are copied).
StringMap takeMetadata(google::protobuf::Map<std::string, std::string>& metadata);
// The same, asking for the map mutably only when it has entries, as
// `takeText` does.
template <typename MutableMap>
StringMap takeMetadata(const google::protobuf::Map<std::string, std::string>& metadata,
                       MutableMap mutableMap) {
  if (metadata.empty()) return {};
  return takeMetadata(*mutableMap());
}
// "store" when storeName is empty, else "key" when key is empty.
Error hasRequiredStateArgs(const std::string& storeName, const std::string& key);

}  // namespace zorv::client
