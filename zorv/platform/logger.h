#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace zorv {

// A line logger: each line is written in one piece under a lock, after an
// optional local date-and-time prefix "YYYY/MM/DD HH:MM:SS ", with a line
// feed added when the text lacks one.
class Logger {
 public:
  enum class Prefix { kNone, kLocalDateTime };

  explicit Logger(std::ostream& out, Prefix prefix = Prefix::kNone);

  void Print(std::string_view text);

 private:
  std::mutex mutex_;
  std::ostream& out_;
  Prefix prefix_;
};

// `value` with each control character written as an escape ("\n", "\r",
// "\t", else "\xNN"), so that a value cannot break the line it is logged in.
// Every other byte stays as it is.
std::string EscapeControlCharacters(std::string_view value);

// The process-wide default logger: standard error, with the date-and-time prefix.
Logger& DefaultLogger();

}  // namespace zorv
