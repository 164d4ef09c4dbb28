#pragma once

#include "jucenorvanelib/src/PresetBrowser/FirstUseTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

// The preset validator's problem code, 0 to 47. Code 41 is raised but has no message.
using ValidationError = int32_t;
using ValidationTextTable = std::unordered_map<ValidationError, std::string>;

// The word that preset names must not contain (code 29): a placeholder of ours, compared in
// lower case by the validator.
inline constexpr std::string_view ProtectedPresetNameWord = "Brandname";

const ValidationTextTable& BuildValidationErrorMessages();
const ValidationTextTable& BuildValidationFixDescriptions();

// Code -> message, 47 entries. `at` on a code without text (41) throws std::out_of_range, so
// every display goes through FindValidationErrorMessage or GetValidationErrorTitle instead.
inline constexpr FirstUseTable<ValidationTextTable> ValidationErrorMessages{&BuildValidationErrorMessages};
// Code -> description of the automatic repair, codes 10 to 14 only; found means repairable.
inline constexpr FirstUseTable<ValidationTextTable> ValidationFixDescriptions{&BuildValidationFixDescriptions};

// The message of a code; nothing for a code without text.
std::optional<std::string_view> FindValidationErrorMessage(ValidationError code);
// The repair description of a code; nothing when its problems cannot be repaired.
std::optional<std::string_view> FindValidationFixDescription(ValidationError code);
// The text shown for a code: its message, or "Validation error " and the code for a code
// without one, so that a problem never goes untitled.
std::string GetValidationErrorTitle(ValidationError code);

// Words that may stay lower-case in pack and preset names, matched exactly. "of" stands twice.
inline constexpr std::array<std::string_view, 32> SmallWords = {
    "and", "to",   "in", "of",   "is", "as", "at",  "a",  "an", "it", "of", "or",  "on",  "the", "&",  "n",
    "for", "into", "w",  "with", "m7", "m9", "bpm", "la", "du", "le", "un", "les", "des", "ne",  "de", "it)"};

bool IsSmallWord(std::string_view word);

} // namespace Norvane::JuceNorvaneLib
