#pragma once

#include "tests/support/LogCapture.h"

#include <regex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::PresetTests {

// The message part of every captured line: what follows "| time | thread | category | level | ".
inline std::vector<std::string> Messages(const Test::LogCapture& capture) {
  std::vector<std::string> messages;
  for (std::string line : capture.Lines()) {
    std::size_t at = 0;
    for (int column = 0; column < 4 && at != std::string::npos; ++column)
      at = line.find(" | ", at == 0 ? 0 : at + 3);
    if (at == std::string::npos)
      continue;
    line = line.substr(at + 3);
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    messages.push_back(line);
  }
  return messages;
}

inline bool HasMessage(const Test::LogCapture& capture, const std::string& message) {
  for (const std::string& m : Messages(capture))
    if (m == message)
      return true;
  return false;
}

// An error line: "File.cpp:123 [Function] " and then exactly the text.
inline bool HasPlacedMessage(const Test::LogCapture& capture, const std::string& text) {
  static const std::regex place(R"(^[A-Za-z0-9_]+\.cpp:[0-9]+ \[[A-Za-z0-9_]+\] )");
  for (const std::string& m : Messages(capture)) {
    std::smatch match;
    if (std::regex_search(m, match, place) && m.substr(match.length()) == text)
      return true;
  }
  return false;
}

inline int CountLines(const Test::LogCapture& capture, const std::string& text) {
  int count = 0;
  for (const std::string& line : capture.Lines())
    count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

inline std::string AllMessages(const Test::LogCapture& capture) {
  std::string all;
  for (const std::string& m : Messages(capture))
    all += m + "\n";
  return all;
}

} // namespace Norvane::JuceNorvaneLib::PresetTests
