#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv {

// A port as the library dials it: a decimal number from 1 to 65535 and
// nothing else. gRPC itself keeps the low 16 bits of a larger number and
// stops reading at the first other character.
std::optional<std::uint16_t> ParsePort(std::string_view text);

}  // namespace zorv
