/*
 * Renders a state record as one line of text, copying key, tag and metadata verbatim and spelling
 * the value out byte by byte.
 */
#include "demo/record_text.h"

namespace zorv::demo {

namespace {

std::string BytesText(const std::string& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    // Without the cast, bytes from 128 up could print as negative numbers where char is signed.
    // "42" gives "[52 50]".
    text += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return text + "]";
}

// std::map keeps its keys sorted byte by byte.
std::string MapText(const client::StringMap& map) {
  std::string text = "map[";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) text += ' ';
    first = false;
    text += key + ":" + value;
  }
  return text + "]";
}

}  // namespace

std::string PrintedForm(const client::StateItem& item) {
  return "&{" + item.Key + " " + BytesText(item.Value) + " " + item.Etag + " " +
         MapText(item.Metadata) + "}";
}

}  // namespace zorv::demo
