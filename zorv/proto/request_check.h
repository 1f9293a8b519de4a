#pragma once

#include <memory>

#include <zorv/platform/request_check.h>

namespace zorv::proto {

// The request check of a connection to the sidecar: every message type of
// the three schema files through its typed check, others through reflection.
// Made once.
std::shared_ptr<const RequestCheck> ApiRequestCheck();

}  // namespace zorv::proto
