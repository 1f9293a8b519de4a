#include <algorithm>
#include <charconv>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <system_error>

#include <zorv/platform/target.h>

namespace zorv {

namespace {

// The schemes whose resolver reads no host and port from the target.
constexpr std::string_view kPortlessSchemes[] = {"unix", "unix-abstract", "xds", "google-c2p",
                                                 "google-c2p-experimental"};

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scheme of `target` as gRPC's URI parser reads it; none when the text
// before the first ':' is not one, and gRPC reads "dns:///" + `target`.
std::optional<std::string_view> Scheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAlpha(target[0])) return std::nullopt;
  const std::string_view scheme = target.substr(0, colon);
  const bool valid = std::ranges::all_of(
      scheme, [](char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; });
  return valid ? std::optional(scheme) : std::nullopt;
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each "%HH" replaced by its byte; any other '%' stays.
std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// The path of `uri`, what follows "scheme:" and a "//authority": as gRPC
// reads it, or as written up to the end.
std::string Path(std::string_view uri, bool as_grpc_reads) {
  std::string_view rest = uri.substr(uri.find(':') + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    rest.remove_prefix(std::min(rest.find_first_of("/?#"), rest.size()));
  }
  if (!as_grpc_reads) return std::string(rest);
  return PercentDecode(rest.substr(0, rest.find_first_of("?#")));
}

// The fault of the port in `host_port`, split as gRPC splits it. A text
// without a port, or one gRPC cannot split, has none.
std::optional<TargetFault> FindPortFault(std::string_view host_port) {
  std::string_view port;
  if (host_port.starts_with('[')) {
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos || close + 1 == host_port.size() ||
        host_port[close + 1] != ':') {
      return std::nullopt;
    }
    port = host_port.substr(close + 2);
  } else {
    const std::size_t colon = host_port.find(':');
    // No colon is a bare host; two or more are an IPv6 address without a port.
    if (colon == std::string_view::npos ||
        host_port.find(':', colon + 1) != std::string_view::npos) {
      return std::nullopt;
    }
    port = host_port.substr(colon + 1);
  }
  if (!ParsePort(port)) return TargetFault::kInvalidPort;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned number = 0;
  const char* end = text.data() + text.size();
  const auto [parsed_to, failure] = std::from_chars(text.data(), end, number);
  if (failure != std::errc() || parsed_to != end || number < 1 || number > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(number);
}

std::optional<TargetFault> FindTargetFault(std::string_view target) {
  const std::optional<std::string_view> scheme = Scheme(target);
  if (scheme && std::ranges::find(kPortlessSchemes, *scheme) != std::end(kPortlessSchemes)) {
    return std::nullopt;
  }
  // A NUL would end the target for gRPC, a line feed go into ":authority".
  if (std::ranges::any_of(target, IsControl)) return TargetFault::kControlCharacter;

  // The address schemes read a comma-separated list, dns one name; any other
  // target is read as "dns:///" + target.
  const bool list = scheme == "ipv4" || scheme == "ipv6";
  const std::string uri =
      list || scheme == "dns" ? std::string(target) : "dns:///" + std::string(target);
  for (const bool as_grpc_reads : {true, false}) {
    const std::string path = Path(uri, as_grpc_reads);
    if (std::ranges::any_of(path, IsControl)) return TargetFault::kControlCharacter;
    const auto check = [](std::string_view element) -> std::optional<TargetFault> {
      if (element.starts_with('/')) element.remove_prefix(1);
      if (element.empty()) return std::nullopt;
      return FindPortFault(element);
    };
    if (!list) {
      if (auto fault = check(path)) return fault;
      continue;
    }
    for (const auto element : std::views::split(path, ',')) {
      if (auto fault = check(std::string_view(element.begin(), element.end()))) return fault;
    }
  }
  return std::nullopt;
}

}  // namespace zorv
