#include "jucenorvanelib/src/PresetBrowser/PresetValidationMessages.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

const ValidationTextTable& BuildValidationErrorMessages() {
  static const ValidationTextTable messages = {
      {20, "No comments"},
      {0, "Comment shoud start with a capital letter "},
      {1, "Comment shoud finish with '.'"},
      {19, "Comment must have at least 20 characters"},
      {22, "Invalid Type"},
      {7, "Invalid Instrument Variation"},
      {8, "Invalid Factory for file"},
      {9, "Invalid Favorite for file"},
      {35, "Invalid Mode for Sonvista preset file"},
      {25, "Invalid Pack"},
      {10, "Invalid Styles"},
      {18, "All pack word should start with a capital letter"},
      {6, "Pack name should not contain _"},
      {21, "Pack name length should be"},
      {26, "Invalid PackName for file"},
      {2, "[Preset] invalid [( ] instead of [(]"},
      {3, "[Preset] invalid [ )] instead of [)]"},
      {4, "[Preset] name should not contain _"},
      {43, "Invalid Preset Data for file"},
      {37, "Invalid PresetDataVersion for file"},
      {5, "[Preset] All word should start with a capital letter"},
      {36, "Invalid PresetData Version for file"},
      {27, "Invalid PresetName for file (does not match the filesystem)"},
      {38, "Invalid Header Boost for file"},
      {34, "Invalid file"},
      {39, "Invalid Metadata PlaylistPreset for file"},
      {40, "Invalid Instrument ID"},
      {42, "Error in algorithm"},
      {17, "Guideline"},
      {44, "Preset's comment may contain spell errors"},
      {45, "Preset's name may contain spell errors"},
      {11, "Invalid Subtype"},
      {23, "Invalid Sound Designer"},
      {24, "Invalid Tribute Artist"},
      {46, "Missing or Invalid instrument version"},
      {28, "The sample used by the preset cannot be found on the filesystem"},
      {29, "The preset name shouldn't contain the word \"" + std::string(ProtectedPresetNameWord) + "\""},
      {30, "Invalid char in preset name"},
      {31, "Filename Check not passed"},
      {32, "Preset name is too long"},
      {33, "Invalid char in sample name"},
      {12, "Macro - invalid min or max value"},
      {13, "Macro - corrupted macro on main slot"},
      {14, "Sonvista - All parts should be ON in the studio"},
      {15, "Invalid param __STATE__RESERVED__ on the preset"},
      {47, "Preset contains negative parameter values"},
      {16, "Preset have custom SVL control panel assignments"},
  };
  return messages;
}

const ValidationTextTable& BuildValidationFixDescriptions() {
  static const ValidationTextTable descriptions = {
      {10, "Remove characteristics not authorized."},
      {11, "Force the type according to the subtype."},
      {12, "Reset Min-Max to 0-1 and change macro value while keeping the parameter value when it's possible"},
      {13, "Reset invalid (invisible) macro on slot 0, keep existing macros on slot 1."},
      {14, "Set Parts to Active."},
  };
  return descriptions;
}

namespace {

std::optional<std::string_view> FindText(const ValidationTextTable& table, ValidationError code) {
  const auto found = table.find(code);
  if (found == table.end())
    return std::nullopt;
  return std::string_view(found->second);
}

} // namespace

std::optional<std::string_view> FindValidationErrorMessage(ValidationError code) {
  return FindText(*ValidationErrorMessages, code);
}

std::optional<std::string_view> FindValidationFixDescription(ValidationError code) {
  return FindText(*ValidationFixDescriptions, code);
}

std::string GetValidationErrorTitle(ValidationError code) {
  if (const auto message = FindValidationErrorMessage(code))
    return std::string(*message);
  return "Validation error " + std::to_string(code);
}

bool IsSmallWord(std::string_view word) {
  return std::find(SmallWords.begin(), SmallWords.end(), word) != SmallWords.end();
}

} // namespace Norvane::JuceNorvaneLib
