#include "jucenorvanelib/src/Preset/PresetVersions.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace Norvane::JuceNorvaneLib {
namespace {

// An optional "-" and decimal digits, up to the first other character; no digits or a value
// outside int gives 0.
int ReadLeadingInt(std::string_view text) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative)
    ++i;
  int64_t value = 0;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    digits = true;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT_MAX) + 1)
      return 0;
  }
  if (!digits)
    return 0;
  value = negative ? -value : value;
  return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

std::pair<int, int> ParseMajorMinor(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (text.empty() || dot == std::string::npos)
    return {0, 0};
  const int major = ReadLeadingInt(std::string_view(text).substr(0, dot));
  const int minor = ReadLeadingInt(std::string_view(text).substr(dot + 1));
  if (major == 0 && minor == 0)
    CLog::Log("preset", LogWarning, "Invalid version string : ", text);
  return {major, minor};
}

// As the standard text-to-integer routine reads: leading blanks and a sign, then digits.
long ReadInteger(std::string_view text) {
  const std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

std::array<long, 3> ParseThreeNumbers(std::string_view text) {
  std::array<long, 3> numbers{ReadInteger(text), 0, 0};
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos)
    return numbers;
  numbers[1] = ReadInteger(text.substr(first + 1));
  const std::size_t second = text.find('.', first + 1);
  if (second != std::string_view::npos)
    numbers[2] = ReadInteger(text.substr(second + 1));
  return numbers;
}

} // namespace

bool VersionAStrictlyGreaterThanVersionB(const std::string& a, const std::string& b) {
  const auto [aMajor, aMinor] = ParseMajorMinor(a);
  const auto [bMajor, bMinor] = ParseMajorMinor(b);
  return aMajor > bMajor || (aMajor == bMajor && aMinor > bMinor);
}

bool VersionLess(std::string_view a, std::string_view b) { return ParseThreeNumbers(a) < ParseThreeNumbers(b); }

bool VersionLessOrEqual(std::string_view a, std::string_view b) {
  return ParseThreeNumbers(a) == ParseThreeNumbers(b) || VersionLess(a, b);
}

void StampSonvistaVersions(int32_t instrument, PresetDataId& id, bool stampLast) {
  if (instrument != 60)
    return;
  constexpr const char* kHostVersion = "1.6.5.6366";
  if (id.mFactory && id.mSVVersionFirst.empty())
    id.mSVVersionFirst = kHostVersion;
  if (stampLast)
    id.mSVVersionLast = kHostVersion;
}

} // namespace Norvane::JuceNorvaneLib
