#include "jucenorvanelib/src/DeclarativeUI/IParameterController.h"
#include "jucenorvanelib/src/DeclarativeUI/IParameterControllerGenerator.h"
#include "jucenorvanelib/src/DeclarativeUI/SShared.h"
#include "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils.h"

#include "tests/jucenorvanelib/DeclarativeUI/DeclarativeTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace Norvane::JuceNorvaneLib {
namespace {

using Test::ErrorOf;
using Test::HasMessage;
using Test::Strings;

// Parameters by id with their item names (empty: continuous); counts the controllers alive.
class FakeGenerator : public DeclarativeUI::IParameterControllerGenerator {
public:
  class Controller : public DeclarativeUI::IParameterController {
  public:
    Controller(Strings items, int& alive) : mItems(std::move(items)), mAlive(alive) { ++mAlive; }
    ~Controller() override { --mAlive; }
    Strings GetItemNames() const override { return mItems; }

  private:
    Strings mItems;
    int& mAlive;
  };

  DeclarativeUI::IParameterController* CreateParameterController(int32_t paramId, DeclarativeUI::SmartComponent*,
                                                                  int32_t) override {
    ++mCreated;
    return new Controller(mItems.at(paramId), mAlive);
  }

  std::map<int32_t, Strings> mItems{{7, {"A", "B", "C"}}, {8, {}}};
  int mAlive = 0;
  int mCreated = 0;
};

class SSharedTest : public Test::DeclarativeFixture {
protected:
  void InstallGenerator() {
    mShared.mParamControllerGenerator = &mGenerator;
    mShared.mParamIdResolver = [this](const std::string& context, const std::string& name, int32_t&) {
      mResolved.push_back(context + ":" + name);
      return name == "Mode" ? 7 : 8;
    };
  }

  FakeGenerator mGenerator;
  Strings mResolved;
};

TEST_F(SSharedTest, DefaultsAndLookups) {
  const DeclarativeUI::SShared fresh;
  EXPECT_EQ(fresh.mSyntaxVersion, 1);
  EXPECT_FALSE(fresh.mModernSyntax);
  EXPECT_EQ(fresh.mResolutionParamId, -1);
  EXPECT_TRUE(fresh.mCheckPositions);
  EXPECT_EQ(fresh.mDisplayScale, 1.0f);
  EXPECT_FALSE(fresh.mInTemplate);
  EXPECT_EQ(fresh.mParamControllerGenerator, nullptr);
  EXPECT_EQ(fresh.mRootComponent, nullptr);

  const XmlNode* big = Parse("<style/>");
  mShared.mStyles["Big"] = big;
  mShared.mStringConstants["SIZE"] = "Big";
  EXPECT_EQ(mShared.GetStyleNode(nullptr), nullptr);
  EXPECT_EQ(mShared.GetStyleNode(Parse("<k/>")), nullptr);
  EXPECT_EQ(mShared.GetStyleNode(Parse(R"(<k predefined-style="SIZE"/>)")), big);
  mShared.mStyles.clear();
  EXPECT_TRUE(HasMessage(ErrorOf([&] { mShared.GetStyleNode(Parse(R"(<k predefined-style="Big"/>)")); }),
                         "Style Big not existing"));

  EXPECT_TRUE(HasMessage(ErrorOf([&] { mShared.GetSignals("x"); }), "'x' not found in components and actions."));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { mShared.GetSlots("x"); }), "'x' not found in components and actions."));
}

TEST_F(SSharedTest, ExpandValueTextMakesItemLists) {
  mShared.mStringConstants["P"] = "Mode";
  // Without a generator: substitution only.
  EXPECT_EQ(mShared.ExpandValueText("item_list(P)"), "item_list(Mode)");
  InstallGenerator();
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"item_list(P)", "A,B,C"},
      {"item_list(Mode", "item_list(Mode"},
      {"item_list(P) ", "item_list(Mode) "},
      {"P", "Mode"},
      {"list of P", "list of Mode"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(mShared.ExpandValueText(test.text), test.expanded);
  }
  EXPECT_EQ(mResolved, (Strings{"with:Mode"}));
  EXPECT_EQ(mGenerator.mCreated, 1);
  EXPECT_EQ(mGenerator.mAlive, 0);

  EXPECT_TRUE(HasMessage(ErrorOf([&] { mShared.ExpandValueText("item_list(Gain)"); }),
                         "item_list(param) needs a discrete parameter. Gain is not discrete."));
  EXPECT_EQ(mGenerator.mAlive, 0);

  // A loop over an item list goes through the same expansion.
  EXPECT_EQ(Walk(R"x(<r><for src="m" in="item_list(P)"><k v="m"/></for></r>)x"), (Strings{"k:A", "k:B", "k:C"}));
}

TEST_F(SSharedTest, AttributeListsAndExtensions) {
  mShared.mStringConstants["SEP"] = "#00ff00";
  mShared.mColourConstants["C"] = 0xFF102030;
  const XmlNode* style = Parse(R"(<style colours="C;;SEP/ignored" list="a, b"/>)");
  const XmlNode* node = Parse(R"(<k colours="#ff0000; C; SEP"/>)");
  EXPECT_EQ(mShared.GetAttributeList("list", node, style, ", "), (Strings{"a", "b"}));
  EXPECT_TRUE(mShared.GetAttributeList("none", node, style, ",").empty());
  const std::vector<juce::Colour> colours = DeclarativeUI::GetColourListAttribute("colours", node, style, mShared, "; ");
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_EQ(colours[0].getARGB(), 0xFFFF0000u);
  EXPECT_EQ(colours[1].getARGB(), 0xFF102030u);
  EXPECT_EQ(colours[2].getARGB(), 0xFF00FF00u);

  EXPECT_EQ(DeclarativeUI::GetLowerCaseExtension("skins/Dark.XML"), ".xml");
  EXPECT_EQ(DeclarativeUI::GetLowerCaseExtension("dir.d/README"), "");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
