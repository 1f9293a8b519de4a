#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include <zorv/platform/error.h>

namespace zorv {

// Encodes `value` as compact JSON text: object keys sorted byte by byte;
// inside strings <, > and & as \u003c, \u003e and \u0026, U+2028 and U+2029
// escaped, and each byte that is not valid UTF-8 as \ufffd; binary values as
// padded standard Base64 strings. A number that is not finite cannot be
// encoded and gives an error ("unsupported value: NaN", "+Inf" or "-Inf").
std::expected<std::string, Error> EncodeJSON(const nlohmann::json& value);

}  // namespace zorv
