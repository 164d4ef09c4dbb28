#include "jucenorvanelib/src/PresetBrowser/PresetValidationMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

// Read by a static initialiser of another file, before main: the tables must already answer.
const std::size_t kMessagesAtStaticInit = ValidationErrorMessages.size();
const bool kRepairAtStaticInit = FindValidationFixDescription(12).has_value();

TEST(PresetValidationMessages, EveryCodeButFortyOneHasText) {
  EXPECT_EQ(kMessagesAtStaticInit, 47u);
  EXPECT_TRUE(kRepairAtStaticInit);
  EXPECT_EQ(ValidationErrorMessages.size(), 47u);
  for (ValidationError code = 0; code <= 47; ++code) {
    if (code == 41)
      continue;
    ASSERT_TRUE(FindValidationErrorMessage(code).has_value()) << code;
    EXPECT_FALSE(ValidationErrorMessages.at(code).empty()) << code;
    EXPECT_EQ(GetValidationErrorTitle(code), ValidationErrorMessages.at(code)) << code;
  }
  EXPECT_THROW(ValidationErrorMessages.at(41), std::out_of_range);
  EXPECT_EQ(FindValidationErrorMessage(41), std::nullopt);
  EXPECT_EQ(FindValidationErrorMessage(48), std::nullopt);
  EXPECT_EQ(FindValidationErrorMessage(-1), std::nullopt);
  EXPECT_EQ(GetValidationErrorTitle(41), "Validation error 41");
}

TEST(PresetValidationMessages, OnlyCodesTenToFourteenHaveARepair) {
  EXPECT_EQ(ValidationFixDescriptions.size(), 5u);
  for (ValidationError code = -1; code <= 48; ++code)
    EXPECT_EQ(FindValidationFixDescription(code).has_value(), code >= 10 && code <= 14) << code;
}

TEST(PresetValidationMessages, ExactTexts) {
  const std::pair<ValidationError, std::string_view> messages[] = {
      {0, "Comment shoud start with a capital letter "},
      {1, "Comment shoud finish with '.'"},
      {16, "Preset have custom SVL control panel assignments"},
      {20, "No comments"},
      {27, "Invalid PresetName for file (does not match the filesystem)"},
      {29, "The preset name shouldn't contain the word \"Brandname\""},
      {37, "Invalid PresetDataVersion for file"},
      {36, "Invalid PresetData Version for file"},
  };
  for (const auto& [code, text] : messages)
    EXPECT_EQ(ValidationErrorMessages.at(code), text) << code;
  EXPECT_EQ(ProtectedPresetNameWord, "Brandname");

  EXPECT_EQ(ValidationFixDescriptions.at(11), "Force the type according to the subtype.");
  EXPECT_EQ(FindValidationFixDescription(14), "Set Parts to Active.");
}

TEST(PresetValidationMessages, SmallWords) {
  EXPECT_EQ(SmallWords.size(), 32u);
  EXPECT_EQ(std::set<std::string_view>(SmallWords.begin(), SmallWords.end()).size(), 31u);
  for (std::string_view word : {"it)", "it", "of", "&", "m7", "les", "w"})
    EXPECT_TRUE(IsSmallWord(word)) << word;
  for (std::string_view word : {"Of", "The", "It", "bpm ", ""})
    EXPECT_FALSE(IsSmallWord(word)) << word;
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
