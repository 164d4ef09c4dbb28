#include "jucenorvanelib/src/AColour.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"

#include "tests/jucenorvanelib/Utils/FakeShared.h"
#include "tests/jucenorvanelib/Utils/LoopTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace Norvane::JuceNorvaneLib {
namespace {

using Test::ErrorOf;
using Test::HasMessage;

class AColourTest : public ::testing::Test {
protected:
  AColourTest() { mShared.mColourConstants["C"] = 0xFF102030; }
  ~AColourTest() override { AColour::DestroyInstance(); }

  uint32_t Parse(const std::string& text) { return AColour::ParseColour(mShared, text).getARGB(); }

  JuceNorvaneLib::Test::FakeShared mShared;
};

TEST_F(AColourTest, LiteralColours) {
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"#ff8000", 0xFFFF8000}, {"ff8000", 0xFFFF8000}, {"0x80ff8000", 0x80FF8000}, {"0XFF8000", 0xFFFF8000},
      {"red", 0xFFFF0000},     {"Red", 0xFFFF0000},    {"white", 0xFFFFFFFF},      {"#fff", std::nullopt},
      {"#ff80001", std::nullopt}, {"White", std::nullopt}, {"#ff80zz", std::nullopt}, {"#0xff8000", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const std::optional<juce::Colour> parsed = AColour::ParseHexColour(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(parsed->getARGB(), *expected);
    }
  }
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Parse("White"); }), "Attribute color malformed White"));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Parse(""); }), "Attribute color empty"));
}

TEST_F(AColourTest, ConstantsAndAlpha) {
  mShared.mStringConstants["NAME"] = "C";
  const std::pair<const char*, uint32_t> cases[] = {
      {"C", 0xFF102030},       {"${C}", 0xFF102030},   {"{C}", 0xFF102030},  {"NAME", 0xFF102030},
      {"C/50", 0x80102030},    {"C/150", 0xFF102030},  {"${C}/50", 0x80102030}, {"C//50", 0x80102030},
      {"C/0", 0x00102030},     {"NAME/50", 0x80102030},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Parse(text), expected);
  }
  const std::string slashForm = ". Expecting color formated as COLOR_NAME/alpha_value.";
  const std::pair<const char*, std::string> errors[] = {
      {"C/50/1", "Attribute color malformed C/50/1" + slashForm},
      {"C/", "Attribute color malformed C/" + slashForm},
      {"#ff0000/50", "#ff0000 is not a valid color constant name."},
  };
  for (const auto& [text, message] : errors) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(HasMessage(ErrorOf([&] { Parse(text); }), message));
  }
}

TEST_F(AColourTest, Mixes) {
  const juce::Colour grey = juce::Colour(0xFF000000).interpolatedWith(juce::Colour(0xFFFFFFFF), 0.5f);
  EXPECT_EQ(Parse("mix(#000000,#ffffff,0.5)"), grey.getARGB());
  EXPECT_EQ(Parse("mix(#000000,#ffffff,2)"), 0xFFFFFFFFu);
  EXPECT_EQ(Parse("mix(#000000,#ffffff,.25)"),
            juce::Colour(0xFF000000).interpolatedWith(juce::Colour(0xFFFFFFFF), 0.25f).getARGB());
  EXPECT_EQ(Parse("mix(mix(#000000,#ffffff,0.5),C,0)"), grey.getARGB());
  const std::string mixForm = ". Expecting color formated as mix(colorA,colorB,amountOfB).";
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Parse("mix(#000000,#ffffff,1e-1)"); }),
                         "Attribute color malformed mix(#000000,#ffffff,1e-1)" + mixForm));
  mShared.mColourConstants["darkmix"] = 0xFF000000;
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Parse("darkmix"); }), "Attribute color malformed darkmix" + mixForm));
}

TEST_F(AColourTest, AttributeReaders) {
  const auto holder = JuceNorvaneLib::Test::ParseXml(R"(<k fill="C/50" empty=""/>)");
  const auto styleHolder = JuceNorvaneLib::Test::ParseXml(R"(<style edge="#102030"/>)");
  const XmlNode* node = holder->GetRoot();
  const XmlNode* style = styleHolder->GetRoot();
  EXPECT_EQ(AColour::GetRequiredColourAttribute("fill", node, style, mShared, "knob").getARGB(), 0x80102030u);
  EXPECT_EQ(AColour::GetRequiredColourAttribute("edge", node, style, mShared, "").getARGB(), 0xFF102030u);
  EXPECT_EQ(AColour::GetColourAttributeOr("none", node, style, juce::Colours::blue, mShared), juce::Colours::blue);
  EXPECT_TRUE(HasMessage(ErrorOf([&] { AColour::GetRequiredColourAttribute("none", node, style, mShared, "knob"); }),
                         "knob: Attribute (none) required not defined"));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { AColour::GetRequiredColourAttribute("none", node, style, mShared, ""); }),
                         "Attribute (none) required not defined"));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { AColour::GetColourFromAttribute(nullptr, mShared); }),
                         "Attribute color empty - should be tested before calling function"));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { AColour::GetColourAttributeOr("empty", node, style, {}, mShared); }),
                         "Attribute color empty"));
}

TEST_F(AColourTest, Palette) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ngui debug\n");
  EXPECT_EQ(AColour::GetColour("window-bg").getARGB(), 0xFF27272Du);
  EXPECT_EQ(AColour::GetColour("nope").getARGB(), 0xFFFF0000u);
  EXPECT_TRUE(log.Capture().Contains("Colour nope not found."));
  AColour::SetColour("window-bg", juce::Colour(0xFF010203));
  EXPECT_EQ(AColour::GetColour("window-bg").getARGB(), 0xFF010203u);
  EXPECT_TRUE(HasMessage(ErrorOf([&] { AColour::SetColour("nope", juce::Colours::red); }),
                         "Colour nope not defined."));
  // A fresh palette after teardown.
  AColour::DestroyInstance();
  EXPECT_EQ(AColour::GetColour("window-bg").getARGB(), 0xFF27272Du);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
