#include <ctime>
#include <iostream>
#include <string>

#include <zorv/platform/logger.h>

namespace zorv {

namespace {

std::string LocalDateTimePrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::size_t size = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buffer, size);
}

}  // namespace

Logger::Logger(std::ostream& out, Prefix prefix) : out_(out), prefix_(prefix) {}

void Logger::Print(std::string_view text) {
  std::string line = prefix_ == Prefix::kLocalDateTime ? LocalDateTimePrefix() : std::string();
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::scoped_lock lock(mutex_);
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
}

std::string EscapeControlCharacters(std::string_view value) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      escaped.push_back(c);
    } else if (c == '\n') {
      escaped.append("\\n");
    } else if (c == '\r') {
      escaped.append("\\r");
    } else if (c == '\t') {
      escaped.append("\\t");
    } else {
      escaped.append({'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0f]});
    }
  }
  return escaped;
}

Logger& DefaultLogger() {
  static Logger logger(std::cerr, Logger::Prefix::kLocalDateTime);
  return logger;
}

}  // namespace zorv
