#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include <zorv/platform/target.h>

namespace zorv {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned number = 0;
  const char* end = text.data() + text.size();
  const auto [parsed_to, failure] = std::from_chars(text.data(), end, number);
  if (failure != std::errc() || parsed_to != end || number < 1 || number > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(number);
}

}  // namespace zorv
