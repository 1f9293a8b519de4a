#include "platform/json.h"

namespace zorv {

// Placeholder until the encoder is built.
std::expected<std::string, Error> EncodeJSON(const nlohmann::json& value) {
  return value.dump();
}

}  // namespace zorv
