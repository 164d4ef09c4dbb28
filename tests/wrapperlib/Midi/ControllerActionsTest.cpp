#include "tests/wrapperlib/Midi/MidiTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::Test {
namespace {

using WrapperLib::MidiActionType;
using WrapperLib::MidiControllerDesc;

class ControllerActionsTest : public MidiManagerTest {
protected:
  // Loads controller K with the given children; the error text, "" on success.
  std::string LoadActions(const std::string& children) {
    return Load(R"(<controller name="K" midiname="M">)" + children + "</controller>");
  }
  const MidiControllerDesc& K() const { return mManager.GetControllers().front(); }
};

// Messages begin with the controller's name; "" means the load succeeds.
TEST_F(ControllerActionsTest, RefusedAndAcceptedActions) {
  struct Case {
    std::string mXml;
    std::string mError;
  };
  const Case cases[] = {
      {R"(<action type="foo" version="1" param="Vol"/>)", "K: Unknown midi message type 'foo'"},
      {R"(<action type="set_value" version="4" param="Vol" itemid="1"/>)",
       "K: Bad version for action node: '4'. Max version is 3"},
      {R"(<action type="set_led_color" version="1" param="Vol" itemid="1"/>)",
       "K: Action 'set_led_color' not supported by protocol version 1"},
      {R"(<action type="lcd" version="2" init="1"/>)", "K: lcd or soft_connect action can't be done at init."},
      {R"(<actions type="lcd" version="2"><init/></actions>)",
       "K: lcd, display_value or soft_connect action can't be done at init."},
      {R"(<action type="lcd" version="2" on_close="1"/>)", ""},
      {R"(<action type="lcd" version="2" on_close="1" itemid="3"/>)",
       "K: lcd action can't have an itemid attribute or a list of items.'"},
      {R"(<action type="set_value" version="1" param="Vol" itemid="1"/>)"
       R"(<action type="set_value" version="1" param="Vol" itemid="2"/>)",
       "K: param Vol has been assigned twice."},
      {R"(<actions type="set_value" version="1"><param param="Vol" itemid="1"/><param param="Vol" itemid="2"/></actions>)",
       "K: paramid 12 have been assigned two times."},
      {R"(<actions type="set_value" version="1"><control control="7" itemid="1"/><control control="3+4" itemid="2"/></actions>)",
       "K: cc 7 has been assigned twice."},
      {R"(<action type="set_value" version="1" param="Vol"/>)",
       "K: action on init : must have either an itemid attribute or a list of items'"},
      {R"(<actions type="set_value" version="1"><param param="Vol"/></actions>)",
       "K: action on param Vol: must have either an itemid attribute or a list of items'"},
      {R"(<action type="set_value" version="1" param="Nope" itemid="1"/>)", "K: bad parameter name: Nope"},
      {R"(<action type="set_value" version="1" itemid="1"/>)",
       "  K: single action node requires \"init\" \"on_close\" or \"param\" attribute.\n  Did you mean \"actions\" "
       "instead of \"action\" ?\n"},
      {R"(<action type="set_value" version="1" param="Vol" itemid="1" onvalue="128"/>)",
       "K: onvalue must be between 0 and 127."},
      {R"(<action type="set_value" version="1" param="Vol" itemid="1" index="2"/>)",
       "K: action set_value does not support 'index' attribute"},
      {R"(<action type="set_value" version="1" param="Vol" itemid="1" onlyfromcc="1" transmitfromrpn="0"/>)",
       "K: onlyfromcc can't be used with transmitfromcc, transmitfromrpn or transmitfromother."},
      {R"(<action type="rpn" version="7" param="Vol" itemid="1"/>)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mXml);
    const std::string error = LoadActions(c.mXml);
    if (c.mError.empty())
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error.rfind(c.mError + "(", 0), 0u) << error;
  }
}

TEST_F(ControllerActionsTest, FieldsOfAcceptedActions) {
  ASSERT_EQ(LoadActions(R"(<action type="set_value" version="2" param="Vol" itemid="5" onvalue="0x7F" async="1"/>)"
                        R"(<action type="lcd" version="3" on_close="1"/>)"
                        R"(<action type="set_property" version="3" on_close="1" itemid="1" index="010"/>)"
                        R"(<actions type="set_property" version="3" index="300" subcommandid="0x21">)"
                        R"(<param param="Cut" itemid="9"/><control control="2*8" itemid="4"/></actions>)"
                        R"(<action type="set_value" version="1" param="Sel" senddiscreteval="1" itemid="2"/>)"
                        R"(<action type="set_value" version="1" param="Mode" senddiscreteval="true" itemid="2"/>)"
                        R"(<flags display_values="1" singleinstance_link="1"/><flags display_values="0"/>)"),
            "");
  const auto& vol = K().mParamActions.at(12);
  EXPECT_EQ(vol.mOnValue, 127);
  EXPECT_EQ(vol.mItemId, 5);
  EXPECT_EQ(vol.mVersion, 2u);
  EXPECT_TRUE(vol.mAsync);
  ASSERT_EQ(K().mOnCloseActions.size(), 2u);
  EXPECT_EQ(K().mOnCloseActions[0].mType, MidiActionType::Lcd);
  EXPECT_EQ(K().mOnCloseActions[1].mIndex, 10);

  const auto& cut = K().mParamActions.at(13);
  EXPECT_EQ(cut.mIndex, 44); // 300 & 0xFF
  EXPECT_EQ(cut.mSubCommandId, 0x21);
  const auto& control = K().mControlActions.at(16);
  EXPECT_EQ(control.mIndex, 44);
  EXPECT_EQ(control.mControl, 16);
  EXPECT_EQ(control.mParamId, WrapperLib::kNoMidiParam);
  EXPECT_TRUE(control.mOnlyIfChanged);

  EXPECT_EQ(K().mParamActions.at(14).mDiscreteCount, 3);
  EXPECT_EQ(K().mParamActions.at(15).mDiscreteCount, 4);
  EXPECT_EQ(K().mFlags, WrapperLib::MidiControllerFlag::SingleInstanceLink);
}

TEST_F(ControllerActionsTest, ItemsAndValues) {
  struct Case {
    std::string mXml;
    std::string mError;
  };
  const Case cases[] = {
      {R"(<action type="set_led" version="1" param="Vol"><item itemid="0"/></action>)",
       "K: cannot have itemid=0. You must use all_items_off='1' (all others items are off)"},
      {R"(<action type="set_led" version="1" param="Vol"><item all_items_off="true"/></action>)",
       "K: noitem=1 is the only syntax enabled with attribute all_items_off"},
      {R"(<action type="set_led" version="1" param="Vol"><item/></action>)",
       "K: must have EITHER an itemid=Item HW or all_items_off='1' (all others items are off)"},
      {R"(<action type="set_led" version="1" param="Sel"><item itemid="1"/><item itemid="2"/></action>)",
       "K: nb items (2) MUST BE EQUAL to param nb items (3)"},
      {R"(<action type="set_led" version="1" param="Sel"><multiple_item itemid="1"/><multiple_item itemid="2"/></action>)",
       ""},
      {R"(<action type="set_value" version="1" param="Vol" senddiscreteval="1" itemid="1"/>)",
       "K: 'senddiscreteval' needs a parameter with items, param Vol (id 12) has none."},
      {R"(<action type="set_led" version="1" param="Ghost"><item itemid="1"/></action>)",
       "ParamInterface 99 not found"},
      {R"(<action type="set_led_color_string" version="2" param="Sel" itemid="1"><value string="red"/></action>)",
       "K: Param values nb items (1) MUST BE EQUAL to param (id=14, itemid=1) nb items (3)"},
      {R"(<action type="set_led" version="1" param="Vol" itemid="1"><value string="red"/></action>)",
       "K: action set_led don't support group values."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mXml);
    const std::string error = LoadActions(c.mXml);
    if (c.mError.empty())
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error.rfind(c.mError, 0), 0u) << error;
  }

  ASSERT_EQ(LoadActions(R"(<action type="set_led" version="1" param="Sel">)"
                        R"(<item itemid="4"/><item all_items_off="1"/><item itemid="6"/><multiple_item itemid="9"/></action>)"
                        R"(<action type="set_led_color_string" version="2" param="Vol" itemid="1">)"
                        R"(<value string="0xFF0000"/><value string="0xF00"/><value string="red"/></action>)"),
            "");
  const auto& items = K().mParamActions.at(14);
  EXPECT_EQ(items.mItems, (std::vector<int32_t>{4, 0, 6}));
  EXPECT_FALSE(items.mUseMultipleItems);
  EXPECT_EQ(K().mParamActions.at(12).mValues, (std::vector<std::string>{std::string("\xFF\x00\x00", 3), "", "red"}));
}

TEST_F(ControllerActionsTest, WithoutAControllerNoParameterIsChecked) {
  WrapperLib::OutputMidiManager manager(nullptr);
  mPath = Write("main.xml", R"(<defaultcontroller name="K"/><controller name="K" midiname="M">)"
                            R"(<action type="set_led" version="1" param="Ghost"><item itemid="1"/></action></controller>)");
  EXPECT_TRUE(manager.LoadMIDIControllersFromFile(mPath, &MidiTestParams::Lookup));
  EXPECT_EQ(manager.GetControllers().front().mParamActions.at(99).mItems, std::vector<int32_t>{1});
}

} // namespace
} // namespace Norvane::Test
