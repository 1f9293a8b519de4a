/*
 * Checks that a Logger writes whole lines, with or without a date and time prefix, and that
 * EscapeControlCharacters makes control characters visible. Most tests print into a string stream
 * and compare or split what arrives there. The default logger is observed by swapping the buffer
 * of std::cerr for the time of one call. The last test prints from several threads and accounts
 * for each line by its text.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zorv/platform/logger.h>

namespace zorv {
namespace {

// The lines of `text`, which must end with a line feed.
std::vector<std::string> Lines(const std::string& text) {
  // getline drops the line feeds and stops after the last one, so "a\nb\n" gives two lines and no
  // empty third.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The match is 20 characters long: 10 for the date, 8 for the time and a blank after each. The
// substr(20) calls below rely on this, and matching first ensures that the line is long enough for
// them.
const std::regex kDateTimePrefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

// Only a missing final line feed is added: an empty text becomes one line feed, and two at the end
// stay two.
TEST(LoggerTest, LineFeedIsAddedOnlyWhenMissing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hello", "hello\n"},
      {"hello\n", "hello\n"},
      {"", "\n"},
      {"two\nlines", "two\nlines\n"},
      {"ends twice\n\n", "ends twice\n\n"},
  };
  for (const auto& [text, written] : cases) {
    std::ostringstream out;
    Logger logger(out);
    logger.Print(text);
    EXPECT_EQ(out.str(), written) << "text: " << text;
  }
}

TEST(LoggerTest, OneLinePerPrintInOrder) {
  std::ostringstream out;
  Logger logger(out);
  logger.Print("first");
  logger.Print("second\n");
  logger.Print("third");
  EXPECT_EQ(out.str(), "first\nsecond\nthird\n");
}

// The second text brings its own line feed, which must not lead to an extra line.
TEST(LoggerTest, DateTimePrefixPrecedesEachLine) {
  std::ostringstream out;
  Logger logger(out, Logger::Prefix::kLocalDateTime);
  logger.Print("Result after get: x");
  logger.Print("Order requested: 7\n");
  const auto lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    std::smatch prefix;
    ASSERT_TRUE(std::regex_search(line, prefix, kDateTimePrefix)) << line;
  }
  EXPECT_EQ(lines[0].substr(20), "Result after get: x");
  EXPECT_EQ(lines[1].substr(20), "Order requested: 7");
}

TEST(LoggerTest, DefaultLoggerWritesPrefixedLinesToStandardError) {
  std::ostringstream captured;
  // DefaultLogger takes no stream, so the text is caught by giving std::cerr another buffer.
  std::streambuf* original = std::cerr.rdbuf(captured.rdbuf());
  DefaultLogger().Print("to standard error");
  // Restored before any assertion can leave the test, since std::cerr would otherwise keep
  // pointing at the buffer of a destroyed stream.
  std::cerr.rdbuf(original);
  const auto lines = Lines(captured.str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_search(lines[0], kDateTimePrefix)) << lines[0];
  EXPECT_EQ(lines[0].substr(20), "to standard error");
}

// Line feed, carriage return and tab get their short escapes, other control characters \x and two
// hex digits, so 7f becomes \x7f. Bytes from 80 up pass unchanged, even an ff that is not valid
// UTF-8, and so does a backslash. The explicit length of 4 keeps the NUL in its row, which a plain
// literal would lose.
TEST(EscapeControlCharactersTest, ControlCharactersAreEscapedAndNothingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"00-4bf92f3577b34da6-00f067aa0ba902b7-01", "00-4bf92f3577b34da6-00f067aa0ba902b7-01"},
      {"127.0.0.1:50001", "127.0.0.1:50001"},
      {"back\\slash and blanks", "back\\slash and blanks"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
      {"00-abc\nforged line", "00-abc\\nforged line"},
      {"cr\rlf\n", "cr\\rlf\\n"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
  };
  for (const auto& [value, escaped] : cases) {
    EXPECT_EQ(EscapeControlCharacters(value), escaped) << "value: " << escaped;
  }
}

TEST(LoggerTest, ConcurrentPrintsStayWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 200;
  // Long lines give an unguarded write more room to be interrupted by another thread.
  const std::string padding(120, 'x');
  std::ostringstream out;
  Logger logger(out, Logger::Prefix::kLocalDateTime);

  // Thread and line number make each of the 8 * 200 = 1,600 texts unique, so a lost or repeated
  // line can be told apart.
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesPerThread; ++i) {
      expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
    }
  }
  {
    // The jthreads join when this block ends, so the stream is read only after the last write. `t`
    // is captured by value because the loop goes on changing it while the threads run.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLinesPerThread; ++i) {
          logger.Print("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                       padding);
        }
      });
    }
  }

  std::set<std::string> seen;
  for (const auto& line : Lines(out.str())) {
    ASSERT_TRUE(std::regex_search(line, kDateTimePrefix)) << line;
    std::string text = line.substr(20);
    ASSERT_TRUE(expected.contains(text)) << "broken line: " << line;
    EXPECT_TRUE(seen.insert(text).second) << "line twice: " << line;
  }
  // Each line seen was an expected one and none came twice, so equal sizes mean that no line was
  // lost.
  EXPECT_EQ(seen.size(), expected.size());
}

}  // namespace
}  // namespace zorv
