#include "jucenorvanelib/src/Preset/PresetNameRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Norvane::JuceNorvaneLib {

namespace {
bool IsReservedDeviceName(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const char* reserved : kPlain)
    if (upper == reserved)
      return true;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")))
    return upper[3] >= '1' && upper[3] <= '9';
  return false;
}
} // namespace

int32_t IsValidUserName(const std::string& name) {
  if (name.empty())
    return kUserNameEmpty;
  if (IsReservedDeviceName(name))
    return kUserNameReserved;
  if (name.front() == ' ' || name.back() == ' ')
    return kUserNameSpaceAtEnd;
  if (name.front() == '.' || name.back() == '.')
    return kUserNameDotAtEnd;
  return kUserNameValid;
}

std::string GetNameValidationError(const std::string& kind, int32_t code) {
  switch (code) {
  case kUserNameValid:
    return {};
  case kUserNameEmpty:
    return "This " + kind + " name cannot be empty.";
  case kUserNameSpaceAtEnd:
    return "This " + kind + " name cannot start or end with a space.";
  case kUserNameDotAtEnd:
    return "This " + kind + " name cannot start or end with a dot.";
  case kUserNameReserved:
    return "This " + kind + " name cannot be used because it's reserved by the system.";
  case kUserNameExists:
    return "This " + kind + " already exists.";
  default:
    return "This " + kind + " name is not allowed.";
  }
}

std::string Utf8Prefix(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      continue;
    if (seen == count)
      return text.substr(0, i);
    ++seen;
  }
  return text;
}

} // namespace Norvane::JuceNorvaneLib
