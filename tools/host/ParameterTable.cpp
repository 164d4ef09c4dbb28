#include "tools/host/ParameterTable.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Norvane::Tools {

namespace {
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}
} // namespace

std::pair<std::string, float> ParseParameterAssignment(const std::string& text, const std::string& where) {
  const auto eq = text.rfind('=');
  if (eq == std::string::npos)
    throw std::runtime_error(where + ": expected \"name = value\", got \"" + text + "\"");
  const std::string name = Trim(text.substr(0, eq));
  const std::string valueText = Trim(text.substr(eq + 1));
  float value = 0.f;
  const char* end = valueText.data() + valueText.size();
  const auto [ptr, ec] = std::from_chars(valueText.data(), end, value);
  if (name.empty() || valueText.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0.f ||
      value > 1.f)
    throw std::runtime_error(where + ": \"" + text + "\" needs a name and a normalised value from 0 to 1");
  return {name, value};
}

ParameterTable ParseParameterTable(const std::string& text, const std::string& name) {
  ParameterTable table;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const auto hash = line.find('#');
    if (hash != std::string::npos)
      line.erase(hash);
    if (Trim(line).empty())
      continue;
    table.push_back(ParseParameterAssignment(line, name + ":" + std::to_string(number)));
  }
  return table;
}

ParameterTable ReadParameterTable(const std::string& path) {
  std::ifstream file(path);
  if (!file)
    throw std::runtime_error(path + ": cannot open the parameter table");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseParameterTable(text.str(), path);
}

} // namespace Norvane::Tools
