#include "basictools/stlutils/StringUtils.h"

#include "basictools/CException.h"
#include "basictools/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>

namespace Norvane::stlutils {
namespace {

// Expands ${NAME} references, innermost first. Works with an explicit stack of open
// references so that deeply nested input cannot exhaust the call stack.
std::string ExpandVariables(std::string_view text, const StringTable& table, bool strict) {
  std::string s(text);
  std::vector<std::size_t> open;
  std::size_t pos = s.find("${");
  while (pos != std::string::npos) {
    open.push_back(pos);
    std::size_t search = pos + 2;
    while (!open.empty()) {
      std::size_t close = s.find('}', search);
      std::size_t nested = s.find("${", search);
      if (nested != std::string::npos && (close == std::string::npos || nested < close)) {
        open.push_back(nested);
        search = nested + 2;
        continue;
      }
      if (close == std::string::npos)
        NV_THROW("Brackets mismatch in string: " + std::string(text));
      std::size_t ref = open.back();
      open.pop_back();
      std::string_view name(s.data() + ref + 2, close - ref - 2);
      auto it = table.find(name);
      if (it != table.end()) {
        s.replace(ref, close - ref + 1, it->second);
        search = ref + it->second.size(); // a value is never expanded again
      } else if (strict) {
        NV_THROW("In string \"" + std::string(text) + "\", constant not found: " + std::string(name));
      } else {
        search = close + 1;
      }
    }
    pos = s.find("${", search);
  }
  return s;
}

} // namespace

std::string ReplaceVariables(std::string_view text, const StringTable& table) {
  if (text.find("${") == std::string_view::npos)
    return std::string(text);
  return ExpandVariables(text, table, true);
}

std::string ReplaceKnownVariables(std::string_view text, const StringTable& table) {
  if (text.find("${") == std::string_view::npos)
    return std::string(text);
  return ExpandVariables(text, table, false);
}

std::string ReplaceAllVariables(std::string_view text, const StringTable& table) {
  if (auto whole = table.find(text); whole != table.end())
    return whole->second;
  std::string result(text);
  bool replaced = false;
  for (const auto& [key, value] : table)
    replaced |= ReplaceAllInPlace(result, key, value);
  if (replaced) {
    if (auto it = table.find(result); it != table.end())
      return it->second;
  }
  return result;
}

bool ReplaceAllInPlace(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty())
    return false;
  bool replaced = false;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
    replaced = true;
  }
  return replaced;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  ReplaceAllInPlace(text, from, to);
  return text;
}

std::string ReplaceKeysWithValues(const std::string& text, const NumericConstants& table,
                                  const std::vector<std::string>& excluded) {
  std::string result = text;
  for (const auto& [name, value] : table) {
    if (name.empty() || result.find(name) == std::string::npos)
      continue;
    bool skip = false;
    for (const auto& e : excluded)
      skip |= (e == name);
    if (skip)
      continue;
    std::ostringstream printed;
    printed << value;
    ReplaceAllInPlace(result, name, printed.str());
  }
  return result;
}

void SplitInto(std::string_view text, std::vector<std::string>& out, std::string_view delimiters, bool keepEmpty) {
  if (!keepEmpty) {
    std::vector<std::string_view> views;
    SplitToViews(text, views, delimiters);
    out.insert(out.end(), views.begin(), views.end());
    return;
  }
  // One separator string; an empty separator cannot split anything.
  if (delimiters.empty()) {
    out.emplace_back(text);
    return;
  }
  std::size_t pos = 0;
  if (text.substr(0, delimiters.size()) == delimiters)
    pos = delimiters.size();
  while (true) {
    std::size_t next = text.find(delimiters, pos);
    if (next == std::string_view::npos) {
      out.emplace_back(text.substr(pos));
      return;
    }
    out.emplace_back(text.substr(pos, next - pos));
    pos = next + delimiters.size();
  }
}

void SplitString(std::string_view text, std::vector<std::string>& out, std::string_view delimiters, bool keepEmpty) {
  SplitInto(text, out, delimiters, keepEmpty);
}

void SplitToViews(std::string_view text, std::vector<std::string_view>& out, std::string_view delimiters) {
  if (delimiters.empty()) {
    if (!text.empty())
      out.push_back(text);
    return;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = text.find_first_not_of(delimiters, pos);
    if (begin == std::string_view::npos)
      break;
    std::size_t end = text.find_first_of(delimiters, begin);
    if (end == std::string_view::npos)
      end = text.size();
    out.push_back(text.substr(begin, end - begin));
    pos = end;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      joined.append(separator);
    joined.append(parts[i]);
  }
  return joined;
}

int AtoiPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool IsNumber(const std::string& text) {
  std::istringstream in(text);
  in >> std::noskipws;
  float value = 0;
  in >> value;
  return !in.fail() && in.eof();
}

namespace {

int64_t ReadDigitRun(std::string_view text, std::size_t pos) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  bool overflow = false;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    int digit = text[pos] - '0';
    if (value > (kMax - digit) / 10)
      overflow = true;
    else
      value = value * 10 + digit;
  }
  if (overflow) {
    CLog::Log("common", LogError, "Conversion from string to Long Long Int reached out of range.");
    return kMax;
  }
  return value;
}

int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

} // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  if (a.empty())
    return !b.empty();
  if (b.empty())
    return false;
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  while (i < n && Lower(a[i]) == Lower(b[i]))
    ++i;
  if (i == n)
    return a.size() < b.size();
  if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[i]))) {
    int64_t na = ReadDigitRun(a, i);
    int64_t nb = ReadDigitRun(b, i);
    if (na != nb)
      return na < nb;
    return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
  }
  return Lower(a[i]) < Lower(b[i]);
}

std::string GenerateRandomHexId(std::string pattern) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::mt19937 generator(device());
  for (char& c : pattern) {
    if (c == '%')
      c = kDigits[generator() & 0xF];
  }
  return pattern;
}

void UpperCaseDriveLetter(std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  if (hex.size() % 2 != 0)
    return bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    std::istringstream in(hex.substr(i, 2));
    unsigned int value = 0;
    if (!(in >> std::hex >> value))
      value = 0;
    bytes.push_back(static_cast<char>(value & 0xFF));
  }
  return bytes;
}

} // namespace Norvane::stlutils
