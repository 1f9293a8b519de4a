#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include <zorv/platform/json.h>
#include <zorv/platform/utf8.h>

namespace zorv {

namespace {

using json = nlohmann::json;

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, std::uint32_t code) {
  const char escape[] = {'\\',
                         'u',
                         kHexDigits[(code >> 12) & 0xf],
                         kHexDigits[(code >> 8) & 0xf],
                         kHexDigits[(code >> 4) & 0xf],
                         kHexDigits[code & 0xf]};
  out.append(escape, sizeof escape);
}

// The escape of each ASCII byte that needs one; empty for the others.
constexpr std::array<std::string_view, 0x80> kASCIIEscapes = [] {
  std::array<std::string_view, 0x80> escapes{};
  constexpr std::string_view kControls[] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  std::copy(std::begin(kControls), std::end(kControls), escapes.begin());
  escapes['"'] = "\\\"";
  escapes['\\'] = "\\\\";
  escapes['<'] = "\\u003c";
  escapes['>'] = "\\u003e";
  escapes['&'] = "\\u0026";
  return escapes;
}();

// Bytes copied as they are: ASCII that needs no escape.
constexpr std::array<bool, 0x100> kPlainBytes = [] {
  std::array<bool, 0x100> plain{};
  for (std::size_t c = 0; c < kASCIIEscapes.size(); ++c) plain[c] = kASCIIEscapes[c].empty();
  return plain;
}();

// Appends the escape or the UTF-8 sequence at the start of `text` and returns
// the number of bytes it took.
std::size_t AppendSpecialSequence(std::string& out, std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) {
    out += kASCIIEscapes[lead];
    return 1;
  }
  const DecodedCodePoint decoded = DecodeUTF8(text);
  if (decoded.length == 0) {
    AppendUnicodeEscape(out, 0xfffd);
    return 1;
  }
  if (decoded.code == U'\u2028' || decoded.code == U'\u2029') {
    AppendUnicodeEscape(out, decoded.code);
  } else {
    out.append(text.data(), decoded.length);
  }
  return decoded.length;
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const auto special = std::find_if(text.begin(), text.end(), [](char c) {
      return !kPlainBytes[static_cast<unsigned char>(c)];
    });
    const auto plain = static_cast<std::size_t>(special - text.begin());
    out.append(text.data(), plain);
    text.remove_prefix(plain);
    if (!text.empty()) text.remove_prefix(AppendSpecialSequence(out, text));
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

template <typename Integer>
void AppendInteger(std::string& out, Integer number) {
  std::array<char, 24> buffer{};  // any 64-bit integer
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  out.append(buffer.data(), result.ptr);
}

// The shortest decimal digits that read back as a finite, non-zero double:
// the value is 0.d1d2d3... times ten to the power `point`.
struct ShortestDigits {
  std::array<char, 24> digits{};
  std::size_t count = 0;
  int point = 0;
};

ShortestDigits ToShortestDigits(double magnitude) {
  // "d.ddde+XX": the shortest form in scientific notation.
  std::array<char, 32> text{};
  const char* begin = text.data();
  const char* end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                  std::chars_format::scientific)
                        .ptr;
  const char* e = std::find(begin, end, 'e');
  ShortestDigits shortest;
  for (const char* c = begin; c != e; ++c) {
    if (*c != '.') shortest.digits[shortest.count++] = *c;
  }
  int exponent = 0;
  std::from_chars(e + 2, end, exponent);
  shortest.point = (e[1] == '-' ? -exponent : exponent) + 1;
  return shortest;
}

// Plain notation; the digits are padded with zeros up to the decimal point.
void AppendPlainDecimal(std::string& out, const ShortestDigits& shortest) {
  const std::string_view digits(shortest.digits.data(), shortest.count);
  if (shortest.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-shortest.point), '0');
    out += digits;
    return;
  }
  const auto whole = static_cast<std::size_t>(shortest.point);
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    return;
  }
  out += digits.substr(0, whole);
  out += '.';
  out += digits.substr(whole);
}

// Exponent notation with the exponent's own digits: "1e-7", "1.5e+300".
void AppendExponentDecimal(std::string& out, const ShortestDigits& shortest) {
  out += shortest.digits[0];
  if (shortest.count > 1) {
    out += '.';
    out.append(shortest.digits.data() + 1, shortest.count - 1);
  }
  const int exponent = shortest.point - 1;
  out += exponent < 0 ? "e-" : "e+";
  AppendInteger(out, exponent < 0 ? -exponent : exponent);
}

Error AppendFloat(std::string& out, double number) {
  if (std::isnan(number)) return Error::New("unsupported value: NaN");
  if (std::isinf(number)) {
    return Error::New(number > 0 ? "unsupported value: +Inf" : "unsupported value: -Inf");
  }
  if (std::signbit(number)) out += '-';
  const double magnitude = std::fabs(number);
  if (magnitude == 0) {
    out += '0';
  } else if (magnitude >= 1e-6 && magnitude < 1e21) {
    AppendPlainDecimal(out, ToShortestDigits(magnitude));
  } else {
    AppendExponentDecimal(out, ToShortestDigits(magnitude));
  }
  return {};
}

// An array or object being written: the members still to come.
struct Container {
  bool isObject = false;
  bool first = true;
  json::array_t::const_iterator element, elementsEnd;
  json::object_t::const_iterator member, membersEnd;
};

// Writes values with a stack of open containers in place of recursion, so
// that no depth of nesting can exhaust the call stack.
class Encoder {
 public:
  explicit Encoder(std::string& target) : out(target) {}

  Error Encode(const json& value) {
    if (Error err = Begin(value)) return err;
    while (!open.empty()) {
      const json* next = NextMember(open.back());
      if (next == nullptr) {
        open.pop_back();
      } else if (Error err = Begin(*next)) {
        return err;
      }
    }
    return {};
  }

 private:
  // Writes a scalar whole, or the opening of a container that it then keeps open.
  Error Begin(const json& value) {
    using Type = json::value_t;
    switch (value.type()) {
      case Type::null:
        out += "null";
        return {};
      case Type::boolean:
        out += value.get_ref<const json::boolean_t&>() ? "true" : "false";
        return {};
      case Type::number_integer:
        AppendInteger(out, value.get_ref<const json::number_integer_t&>());
        return {};
      case Type::number_unsigned:
        AppendInteger(out, value.get_ref<const json::number_unsigned_t&>());
        return {};
      case Type::number_float:
        return AppendFloat(out, value.get_ref<const json::number_float_t&>());
      case Type::string:
        AppendString(out, value.get_ref<const json::string_t&>());
        return {};
      case Type::binary:
        AppendBase64String(out, value.get_binary());
        return {};
      case Type::array:
        OpenArray(value.get_ref<const json::array_t&>());
        return {};
      case Type::object:
        OpenObject(value.get_ref<const json::object_t&>());
        return {};
      case Type::discarded:
        break;
    }
    return Error::New("unsupported value: discarded");
  }

  void OpenArray(const json::array_t& array) {
    out += '[';
    Container& opened = open.emplace_back();
    opened.element = array.begin();
    opened.elementsEnd = array.end();
  }

  // The object's std::map compares keys as std::string: byte by byte.
  void OpenObject(const json::object_t& object) {
    out += '{';
    Container& opened = open.emplace_back();
    opened.isObject = true;
    opened.member = object.begin();
    opened.membersEnd = object.end();
  }

  // Writes the separator (and an object's key) before the container's next
  // value and gives that value; at the end writes the closing bracket and
  // gives null.
  const json* NextMember(Container& container) {
    const bool done = container.isObject ? container.member == container.membersEnd
                                         : container.element == container.elementsEnd;
    if (done) {
      out += container.isObject ? '}' : ']';
      return nullptr;
    }
    if (!container.first) out += ',';
    container.first = false;
    if (!container.isObject) return &*container.element++;
    AppendString(out, container.member->first);
    out += ':';
    return &(container.member++)->second;
  }

  std::string& out;
  std::vector<Container> open;
};

}  // namespace

std::expected<std::string, Error> EncodeJSON(const nlohmann::json& value) {
  std::string out;
  if (Error err = Encoder(out).Encode(value)) return std::unexpected(err);
  return out;
}

}  // namespace zorv
