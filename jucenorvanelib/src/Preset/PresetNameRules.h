#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Codes of IsValidUserName.
enum UserNameCode : int32_t {
  kUserNameValid = 0,
  kUserNameEmpty = 1,
  kUserNameSpaceAtEnd = 2,
  kUserNameDotAtEnd = 3,
  kUserNameReserved = 4,
  kUserNameExists = 5,
};

// Whether a name typed by the user can name a preset file or a bank folder on every system the
// presets travel to: names the system reserves for devices are refused whatever their case.
int32_t IsValidUserName(const std::string& name);
// The message shown for a code; kind is the word for what is named ("preset", "bank").
std::string GetNameValidationError(const std::string& kind, int32_t code);

// The first `count` characters of a UTF-8 text; a character is never split.
std::string Utf8Prefix(const std::string& text, std::size_t count);

} // namespace Norvane::JuceNorvaneLib
