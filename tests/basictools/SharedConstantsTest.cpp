#include "basictools/SharedConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace Norvane {
namespace {

std::string UpperCased(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

bool Accepts(std::string_view allowed, std::string_view text) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

TEST(SharedConstants, NameCharacterSetsAreDisjointAndShapeTheFields) {
  EXPECT_EQ(FileNameCharacters.size(), 74u);
  EXPECT_EQ(ExtraTextCharacters.size(), 13u);
  EXPECT_EQ(std::set<char>(FileNameCharacters.begin(), FileNameCharacters.end()).size(), 74u);
  for (const char c : ExtraTextCharacters)
    EXPECT_EQ(FileNameCharacters.find(c), std::string_view::npos) << c;

  const std::string comment = std::string(FileNameCharacters) + std::string(ExtraTextCharacters);
  for (const char c : {'/', '\\', ':', '"'}) {
    EXPECT_FALSE(Accepts(FileNameCharacters, std::string(1, c))) << c;
    EXPECT_TRUE(Accepts(comment, std::string(1, c))) << c;
  }
  for (const char c : {'|', '*', '%', '$', '@', '~', '^', '`', '\t', '\x80'})
    EXPECT_FALSE(Accepts(comment, std::string(1, c))) << static_cast<int>(c);
  EXPECT_TRUE(Accepts(FileNameCharacters, "My Preset (v2) [dark] & co's_1.0-{x}"));
}

TEST(SharedConstants, ReservedFileNamesMatchUpperCasedWholeNames) {
  EXPECT_EQ(ReservedFileNames.size(), 22u);
  for (const char* name : {"com1", "Com1", "COM1", "con", "Lpt9", "nul"})
    EXPECT_TRUE(ReservedFileNames.contains(UpperCased(name))) << name;
  for (const char* name : {"COM0", "LPT0", "COM10", "COM1.txt", "CON ", "CONSOLE"})
    EXPECT_FALSE(ReservedFileNames.contains(UpperCased(name))) << name;
  EXPECT_TRUE(ReservedFileNames.contains(std::string_view("PRN"))); // looked up without a copy
}

TEST(SharedConstants, AttributeSpellingsInSearchOrder) {
  EXPECT_EQ(AttributeAssignSpellings[0], "=\"");
  EXPECT_EQ(AttributeAssignSpellings[1], "= \"");
  EXPECT_EQ(AttributeAssignSpellings[2], " =\"");
  EXPECT_EQ(AttributeAssignSpellings[3], " = \"");
  EXPECT_EQ(AttributeQuote, '"');
}

TEST(SharedConstants, EasingNamesAreDistinctAndIndexedByType) {
  EXPECT_EQ(EasingNames.size(), 31u);
  EXPECT_EQ(std::set<std::string_view>(EasingNames.begin(), EasingNames.end()).size(), 31u);
  EXPECT_EQ(EasingNames[0], "Linear");
  EXPECT_EQ(EasingNames[13], "SineEaseIn");
  EXPECT_EQ(EasingNames[21], "ExponentialEaseInOut");
  EXPECT_EQ(EasingNames[30], "BounceEaseInOut");
}

TEST(SharedConstants, TutorialFormsAgree) {
  ASSERT_EQ(TutorialTextElements.size(), 11u);
  EXPECT_EQ(TutorialTextElementIndex.size(), 11u);
  EXPECT_EQ(TutorialTextElementName.size(), 11u);
  EXPECT_EQ(TutorialTextElementIds.size(), 11u);
  for (int32_t i = 0; i < 11; ++i) {
    const std::string key(TutorialTextElements[static_cast<std::size_t>(i)]);
    EXPECT_EQ(TutorialTextElementIndex.at(key), i);
    EXPECT_EQ(TutorialTextElementName.at(i), key);
    EXPECT_EQ(TutorialTextElementIds.at(i), i);
  }
  EXPECT_EQ(TutorialTextElements[0], "title");
  EXPECT_EQ(TutorialTextElements[9], "maintitle");
  EXPECT_EQ(TutorialTextElements[10], "above-header");
}

TEST(SharedConstants, SwitchEventsBothWaysWithoutZero) {
  EXPECT_EQ(SwitchEventIds.size(), 2u);
  EXPECT_EQ(SwitchEventIds.at("SwitchOn"), 1);
  EXPECT_EQ(SwitchEventIds.at("SwitchOff"), 2);
  EXPECT_EQ(SwitchEventNames.at(1), "SwitchOn");
  EXPECT_EQ(SwitchEventNames.at(2), "SwitchOff");
  EXPECT_FALSE(SwitchEventNames.contains(0));
  EXPECT_FALSE(SwitchEventIds.contains(std::string_view("switchon")));
}

TEST(SharedConstants, FixedNames) {
  EXPECT_EQ(PipeNamePrefix.size(), 17u);
  EXPECT_EQ(std::string(PipeNamePrefix) + "X", "\\\\.\\pipe\\Norvane.X");
  EXPECT_EQ(BankImageName, "__Bank_Image");
  EXPECT_EQ(InternalPreActionSignal, "__Internal_PreAction");
  EXPECT_EQ(MessageSourceKey, "source");
  EXPECT_EQ(MessageBodyKey, "message");
}

} // namespace
} // namespace Norvane
