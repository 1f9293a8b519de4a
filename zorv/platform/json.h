// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include <zorv/platform/error.h>

namespace zorv {

// Encodes `value` as compact JSON text: object keys sorted byte by byte;
// inside strings <, > and & as \u003c, \u003e and \u0026, U+2028 and U+2029
// escaped, and each byte that is not valid UTF-8 as \ufffd; binary values
// (nlohmann::json::binary) as padded standard Base64 strings. A float is
// written with the shortest digits that read back as the same double, in
// plain notation when 1e-6 <= |x| < 1e21 ("100000", "0.000001", "-0") and as
// "1e-7" or "1e+21" otherwise. A number that is not finite cannot be encoded
// and gives an error ("unsupported value: NaN", "+Inf" or "-Inf").
//
// Any depth of nesting is encoded: the encoder keeps its own stack. The value
// is only read, never copied or compared (both recurse in nlohmann::json).
std::expected<std::string, Error> EncodeJSON(const nlohmann::json& value);

}  // namespace zorv
