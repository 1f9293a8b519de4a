// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv {

// A port as the library dials it: a decimal number from 1 to 65535 and
// nothing else. gRPC itself keeps the low 16 bits of a larger number and
// stops reading at the first other character.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// What keeps a gRPC target from being dialled.
enum class TargetFault {
  kControlCharacter,  // a NUL or another control character
  kInvalidPort,       // a port that ParsePort refuses
};

// Why `target` must not be handed to gRPC, if it must not. A target that gRPC
// reads a port from ("host:port", "[v6]:port", "dns:host:port",
// "dns:///host:port", "dns://authority/host:port", and the comma-separated
// lists of "ipv4:" and "ipv6:") holds no control character, and each port is
// one that ParsePort takes, both as written and as gRPC reads it (its path
// percent-decoded, up to a '?' or '#'). A host without a port, which gRPC
// gives its default port, and the schemes without ports ("unix:",
// "unix-abstract:", "xds:", "google-c2p:") are left to gRPC.
std::optional<TargetFault> FindTargetFault(std::string_view target);

}  // namespace zorv
