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

Logger& DefaultLogger() {
  static Logger logger(std::cerr, Logger::Prefix::kLocalDateTime);
  return logger;
}

}  // namespace zorv
