#pragma once

#include <string>

#include <zorv/client/state.h>

namespace zorv::client {

// One invocation of an output binding.
struct InvokeBindingRequest {
  std::string Name;
  std::string Operation;
  std::string Data;
  StringMap Metadata;
};

// What a binding invocation returns.
struct BindingEvent {
  std::string Data;
  StringMap Metadata;
};

}  // namespace zorv::client
