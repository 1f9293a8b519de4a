#pragma once

#include <string>

#include <zorv/client/state.h>

namespace zorv::demo {

// The record as the demo prints it: "&{key [b1 b2] etag map[k1:v1 k2:v2]}",
// the value's bytes in decimal and the metadata sorted by key.
std::string PrintedForm(const client::StateItem& item);

}  // namespace zorv::demo
