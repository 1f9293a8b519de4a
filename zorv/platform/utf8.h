// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv {

// A code point decoded from UTF-8 and the number of bytes it took.
struct DecodedCodePoint {
  char32_t code = 0;
  std::size_t length = 0;  // 0: not a well-formed sequence
};

// Decodes the sequence at the start of `text`. Length 0 when it is not
// well-formed UTF-8: a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, or a sequence cut short.
DecodedCodePoint DecodeUTF8(std::string_view text);

// Whether the whole of `text` is well-formed UTF-8 in the sense of DecodeUTF8.
// Runs of ASCII are checked eight bytes at a time.
bool IsValidUTF8(std::string_view text);

// Appends the UTF-8 form of `code`.
void AppendUTF8(std::string& out, char32_t code);

}  // namespace zorv
