#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include <zorv/platform/json.h>
#include <zorv/platform/utf8.h>

namespace zorv {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, std::uint32_t code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code >> shift) & 0xf];
}

// Appends the escape of an ASCII byte, or returns false when it needs none.
bool AppendASCIIEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '<':
    case '>':
    case '&':
      AppendUnicodeEscape(out, c);
      return true;
    default:
      if (c < 0x20) {
        AppendUnicodeEscape(out, c);
        return true;
      }
      return false;
  }
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const DecodedCodePoint decoded = DecodeUTF8(text);
    if (decoded.length == 0) {
      AppendUnicodeEscape(out, 0xfffd);
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, decoded.length);
    text.remove_prefix(decoded.length);
    if (decoded.code < 0x80) {
      if (!AppendASCIIEscape(out, static_cast<unsigned char>(decoded.code))) out += sequence;
    } else if (decoded.code == U'\u2028' || decoded.code == U'\u2029') {
      AppendUnicodeEscape(out, decoded.code);
    } else {
      out += sequence;
    }
  }
  out += '"';
}

// Padded standard Base64.
void AppendBase64String(std::string& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out += '"';
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                (std::uint32_t{bytes[i + 1]} << 8) | std::uint32_t{bytes[i + 2]};
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3f];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(group >> 18) & 0x3f];
    out += kAlphabet[(group >> 12) & 0x3f];
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=';
    out += '=';
  }
  out += '"';
}

template <typename Number>
void AppendNumber(std::string& out, Number number) {
  // Enough for any 64-bit integer and for the shortest form of any double.
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  if (ec == std::errc()) out.append(buffer.data(), end);
}

Error AppendFloat(std::string& out, double number) {
  if (std::isnan(number)) return Error::New("unsupported value: NaN");
  if (std::isinf(number)) {
    return Error::New(number > 0 ? "unsupported value: +Inf" : "unsupported value: -Inf");
  }
  AppendNumber(out, number);  // the shortest text that reads back as `number`
  return {};
}

Error AppendValue(std::string& out, const nlohmann::json& value);

Error AppendObject(std::string& out, const nlohmann::json& object) {
  // The object's std::map compares keys as std::string: byte by byte.
  out += '{';
  bool first = true;
  for (const auto& [key, member] : object.items()) {
    if (!first) out += ',';
    first = false;
    AppendString(out, key);
    out += ':';
    if (Error err = AppendValue(out, member)) return err;
  }
  out += '}';
  return {};
}

Error AppendArray(std::string& out, const nlohmann::json& array) {
  out += '[';
  bool first = true;
  for (const auto& element : array) {
    if (!first) out += ',';
    first = false;
    if (Error err = AppendValue(out, element)) return err;
  }
  out += ']';
  return {};
}

Error AppendValue(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      out += "null";
      return {};
    case Type::boolean:
      out += value.get_ref<const nlohmann::json::boolean_t&>() ? "true" : "false";
      return {};
    case Type::number_integer:
      AppendNumber(out, value.get_ref<const nlohmann::json::number_integer_t&>());
      return {};
    case Type::number_unsigned:
      AppendNumber(out, value.get_ref<const nlohmann::json::number_unsigned_t&>());
      return {};
    case Type::number_float:
      return AppendFloat(out, value.get_ref<const nlohmann::json::number_float_t&>());
    case Type::string:
      AppendString(out, value.get_ref<const nlohmann::json::string_t&>());
      return {};
    case Type::binary:
      AppendBase64String(out, value.get_binary());
      return {};
    case Type::array:
      return AppendArray(out, value);
    case Type::object:
      return AppendObject(out, value);
    case Type::discarded:
      break;
  }
  return Error::New("unsupported value: discarded");
}

}  // namespace

std::expected<std::string, Error> EncodeJSON(const nlohmann::json& value) {
  std::string out;
  if (Error err = AppendValue(out, value)) return std::unexpected(err);
  return out;
}

}  // namespace zorv
