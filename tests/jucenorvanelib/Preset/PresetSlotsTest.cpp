// Multi presets of the host product: a single wrapped into a part and back, parts replaced,
// emptied and moved, the hardware mapping numbers of part 2, the FX selector defaults and the
// variation index.
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "tests/jucenorvanelib/Preset/PresetLogLines.h"

#include <gtest/gtest.h>

#include <functional>

namespace Norvane::JuceNorvaneLib {
namespace {

using namespace PresetTests;
using Test::ScopedConsoleLog;

const std::string kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\n";

std::string Mapping(int32_t index) {
  const auto bits = static_cast<uint32_t>(index);
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF), static_cast<char>((bits >> 16) & 0xFF),
          static_cast<char>(bits >> 24)};
}

PresetDataId Id(const std::string& name, int32_t instrument, std::string version = {}) {
  PresetDataId id("Bank", name, "", "");
  id.mInstrument = instrument;
  id.mInstrumentVersion = std::move(version);
  return id;
}

// A single of this plug-in with a child list, two values and hardware mappings.
PresetData Single() {
  PresetData single(Id("Solo", 52, "1.0.0"));
  single.mId.mVariationIndex = 3;
  single.mSlots = {Id("Child", 52)};
  single.mValues = {{"Gain", 0.5f}, {"Mix", 0.25f}};
  single.mData = {{"Mode", "A"},
                  {"__HW_Mapped__Unmapped", Mapping(-1)},
                  {"__HW_Mapped__Knob", Mapping(5)},
                  {"__HW_Mapped__Short", "ab"}};
  return single;
}

// A two-part host multi: part 1 instrument 52, part 2 instrument 9, plus the host's own values.
PresetData Multi() {
  PresetData multi(Id("Duo", 60, "5"));
  multi.mId.mMode = 1;
  multi.mId.mInstrumentPart1 = 52;
  multi.mId.mInstrumentPart2 = 9;
  multi.mSlots = {Id("One", 52, "1.0"), Id("Two", 9, "2.0")};
  multi.mChildren = {{Id("C1", 52)}, {Id("C2", 9)}};
  multi.mValues = {{"Master", 1.0f}, {"_Slot1_Gain", 0.1f}, {"_Slot2_Gain", 0.2f}, {"_Slot2_Cut", 0.3f}};
  multi.mData = {{"HostText", "h"},
                 {"_Slot1_Mode", "A"},
                 {"_Slot2_Mode", "B"},
                 {"_Slot2___HW_Mapped__Knob", Mapping(25)},
                 {"_Slot2___HW_Mapped__Free", Mapping(-1)},
                 {"_Slot2___HW_Mapped__Short", "x"}};
  return multi;
}

TEST(PresetSlots, Operations) {
  struct Case {
    const char* what;
    std::function<PresetData()> make;
    std::function<bool(PresetData&)> run;
    bool result;
    std::function<void(const PresetData&)> check;
    std::function<std::string(const PresetData& before)> placedLine; // an error line, when one is expected
  };
  const Case cases[] = {
      {"wrap as slot 2 shifts the mappings, drops the short one", Single,
       [](PresetData& p) { return p.ConvertPresetToSonvistaSlot(2, 1); }, true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mData, (std::map<std::string, std::string>{{"_Slot2_Mode", "A"},
                                                                {"_Slot2___HW_Mapped__Knob", Mapping(25)},
                                                                {"_Slot2___HW_Mapped__Unmapped", Mapping(19)}}));
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"_Slot2_Gain", 0.5f}, {"_Slot2_Mix", 0.25f}}));
       },
       [](const PresetData&) { return std::string("VERSION_STRING not defined !"); }},
      {"wrap and extract slot 2 gives the mappings back", Single,
       [](PresetData& p) {
         return p.ConvertPresetToSonvistaSlot(2, 1) && p.ConvertSonvistaSlotToPluginSingle(2, false);
       },
       true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mData,
                   (std::map<std::string, std::string>{
                       {"Mode", "A"}, {"__HW_Mapped__Knob", Mapping(5)}, {"__HW_Mapped__Unmapped", Mapping(-1)}}));
         EXPECT_EQ(p.mValues, Single().mValues);
         EXPECT_EQ(p.mId, Single().mId);
         EXPECT_EQ(p.mSlots, Single().mSlots);
       },
       nullptr},
      {"wrap as slot 1 keeps every mapping as it is", Single,
       [](PresetData& p) { return p.ConvertPresetToSonvistaSlot(1, 0); }, true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mData.at("_Slot1___HW_Mapped__Short"), "ab");
         EXPECT_EQ(p.mData.at("_Slot1___HW_Mapped__Knob"), Mapping(5));
         EXPECT_EQ(p.mData.at("_Slot1___HW_Mapped__Unmapped"), Mapping(-1));
       },
       nullptr},
      {"wrapping builds the host record",
       [] {
         PresetData single = Single();
         single.mSlots = {Id("A", 52), Id("B", 52), Id("C", 52)};
         return single;
       },
       [](PresetData& p) { return p.ConvertPresetToSonvistaSlot(2, 1); }, true,
       [](const PresetData& p) {
         ASSERT_EQ(p.mSlots.size(), 2u);
         ASSERT_EQ(p.mChildren.size(), 2u);
         EXPECT_EQ(p.mSlots[0], PresetDataId());
         EXPECT_EQ(p.mSlots[1], Single().mId);
         EXPECT_EQ(p.mChildren[0].size(), 0u);
         EXPECT_EQ(p.mChildren[1], (std::vector<PresetDataId>{Id("A", 52), Id("B", 52), Id("C", 52)}));
         EXPECT_EQ(p.mId.mInstrument, 60);
         EXPECT_EQ(p.mId.mMode, 1);
         EXPECT_EQ(p.mId.mInstrumentVersion, "5");
         EXPECT_EQ(p.mId.mName, "Solo");
         EXPECT_EQ(p.mId.mInstrumentPart2, 52);
         EXPECT_EQ(p.mId.mInstrumentPart2VariationIdx, 3);
         EXPECT_EQ(p.mId.mInstVersionPart2, "1.0.0");
         EXPECT_EQ(p.mId.mInstrumentPart1, 0);
       },
       [](const PresetData&) { return std::string("VERSION_STRING not defined !"); }},
      {"wrap on slot 3 refused", Single, [](PresetData& p) { return p.ConvertPresetToSonvistaSlot(3, 1); }, false,
       nullptr,
       [](const PresetData& p) {
         return "Cannot convert on slot bigger than 2 (sonvista slots nb)" + p.mId.ToDebugString();
       }},
      {"replace slot 2 copies the mappings unshifted", Multi,
       [](PresetData& p) { return p.ReplaceSonvistaSlotWithPluginSingle(Single(), 2); }, true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mData.at("_Slot2___HW_Mapped__Knob"), Mapping(5));
         EXPECT_EQ(p.mData.at("_Slot2___HW_Mapped__Unmapped"), Mapping(-1));
         EXPECT_EQ(p.mData.at("_Slot2___HW_Mapped__Short"), "ab");
         EXPECT_EQ(p.mData.count("_Slot2___HW_Mapped__Free"), 0u);
         EXPECT_EQ(p.mValues.count("_Slot2_Cut"), 0u);
         EXPECT_EQ(p.mValues.at("_Slot1_Gain"), 0.1f);
         EXPECT_EQ(p.mSlots[1], Single().mId);
         EXPECT_EQ(p.mChildren[1], Single().mSlots);
         EXPECT_EQ(p.mId.mInstrumentPart2, 52);
       },
       [](const PresetData&) { return std::string("VERSION_STRING not defined !"); }},
      {"replace needs a multi",
       [] {
         PresetData p = Multi();
         p.mId.mMode = 0;
         return p;
       },
       [](PresetData& p) { return p.ReplaceSonvistaSlotWithPluginSingle(Single(), 2); }, false, nullptr,
       [](const PresetData& p) { return "Sonvista presets must have eMode_Multi." + p.mId.ToDebugString(); }},
      {"extract slot 2 of a host single refused",
       [] {
         PresetData p = Multi();
         p.mId.mMode = 0;
         return p;
       },
       [](PresetData& p) { return p.ConvertSonvistaSlotToPluginSingle(2, false); }, false, nullptr,
       [](const PresetData& p) {
         return "Cannot convert slot 2 as the current slot is a Single - " + p.mId.ToDebugString();
       }},
      {"extract slot 1 of a host single keeps the host name",
       [] {
         PresetData p = Multi();
         p.mId.mMode = 0;
         p.mId.mInstrumentPart2 = 0;
         return p;
       },
       [](PresetData& p) { return p.ConvertSonvistaSlotToPluginSingle(1, true); }, true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mId.mName, "Duo");
         EXPECT_EQ(p.mId.mInstrument, 52);
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"Gain", 0.1f}}));
         EXPECT_EQ(p.mData, (std::map<std::string, std::string>{{"Mode", "A"}}));
         EXPECT_EQ(p.mSlots, (std::vector<PresetDataId>{Id("C1", 52)}));
       },
       nullptr},
      {"extract slot 2 drops the host's and part 1's entries and the short mapping", Multi,
       [](PresetData& p) { return p.ConvertSonvistaSlotToPluginSingle(2, true); }, true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mId.mName, "Two"); // a true multi gives the part its own name
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"Cut", 0.3f}, {"Gain", 0.2f}}));
         EXPECT_EQ(p.mData, (std::map<std::string, std::string>{
                                {"Mode", "B"}, {"__HW_Mapped__Free", Mapping(-1)}, {"__HW_Mapped__Knob", Mapping(5)}}));
       },
       nullptr},
      {"extract from another instrument refused", Single,
       [](PresetData& p) { return p.ConvertSonvistaSlotToPluginSingle(1, false); }, false, nullptr,
       [](const PresetData& p) { return "Can convert ONLY sonvista - " + p.mId.ToDebugString(); }},
      {"remove slot 1 keeps part 2", Multi, [](PresetData& p) { return p.RemoveSlot(1); }, true,
       [](const PresetData& p) {
         ASSERT_EQ(p.mSlots.size(), 2u);
         EXPECT_EQ(p.mSlots[0], PresetDataId());
         EXPECT_EQ(p.mSlots[1], Id("Two", 9, "2.0"));
         EXPECT_TRUE(p.mChildren[0].empty());
         EXPECT_EQ(p.mId.mInstrumentPart1, 0);
         EXPECT_EQ(p.mValues,
                   (std::map<std::string, float>{{"Master", 1.0f}, {"_Slot2_Cut", 0.3f}, {"_Slot2_Gain", 0.2f}}));
         EXPECT_EQ(p.mData.size(), 5u);
         EXPECT_EQ(p.mData.count("_Slot1_Mode"), 0u);
       },
       nullptr},
      {"remove beyond the slots refused", Multi, [](PresetData& p) { return p.RemoveSlot(3); }, false, nullptr,
       [](const PresetData& p) {
         return "Trying to remove slot 3 when preset only has 2 children - " + p.mId.ToDebugString();
       }},
      {"move child 0 to child 2",
       [] {
         PresetData p(Id("Ensemble", 13));
         p.mValues = {{"Voice0_Level", 0.1f},
                      {"Voice1_Level", 0.2f},
                      {"Voice1_Pan", 0.3f},
                      {"Voice3_Level", 0.4f},
                      {"Global", 0.5f}};
         p.mData = {{"Voice1_Name", "a"}, {"Voice2_Name", "b"}};
         return p;
       },
       [](PresetData& p) { return p.ConvertPresetChildXToChildY(0, 2); }, true,
       [](const PresetData& p) {
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"Voice3_Level", 0.2f}, {"Voice3_Pan", 0.3f}}));
         EXPECT_EQ(p.mData, (std::map<std::string, std::string>{{"Voice3_Name", "a"}}));
       },
       nullptr},
      {"move children of a host preset refused", Multi,
       [](PresetData& p) { return p.ConvertPresetChildXToChildY(0, 1); }, false, nullptr,
       [](const PresetData& p) {
         return "Cannot convert slot when no instrument specified - " + p.mId.ToDebugString();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PresetData preset = c.make();
    const PresetData before = preset;
    ScopedConsoleLog log(kLogConf);
    EXPECT_EQ(c.run(preset), c.result);
    if (c.check)
      c.check(preset);
    if (!c.result) {
      EXPECT_FALSE(preset.IsDifferent(before)) << "a refusal leaves the record as it was";
    }
    if (c.placedLine) {
      EXPECT_TRUE(HasPlacedMessage(log.Capture(), c.placedLine(before))) << AllMessages(log.Capture());
    }
  }
}

TEST(PresetSlots, FxSelectorsFollowTheInstrumentOfSlot1) {
  struct Case {
    int32_t host;
    int32_t slot1;
    bool written;
    float fx1, fx2;
  };
  const Case cases[] = {{60, 9, true, 0.5f, 4.0f / 12.0f},         {60, 0, true, 0.0f, 0.0f},
                        {60, 17, true, 5.0f / 12.0f, 0.5f},        {60, 52, true, 5.0f / 12.0f, 7.0f / 12.0f},
                        {60, 11, true, 1.0f / 3.0f, 7.0f / 12.0f}, {1, 9, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot1);
    PresetData preset(Id("Host", c.host));
    preset.mSlots = {Id("Part", c.slot1)};
    EXPECT_EQ(preset.InitSonvistaFxSelectors(), c.written);
    if (c.written) {
      EXPECT_FLOAT_EQ(preset.mValues.at("FX1_SELECTOR"), c.fx1);
      EXPECT_FLOAT_EQ(preset.mValues.at("FX2_SELECTOR"), c.fx2);
    } else {
      EXPECT_TRUE(preset.mValues.empty());
    }
  }
  PresetData empty(Id("Host", 60));
  EXPECT_FALSE(empty.InitSonvistaFxSelectors());
  EXPECT_TRUE(empty.mValues.empty());
}

TEST(PresetSlots, VariationIndexFromTheVariationParameter) {
  struct Case {
    int32_t instrument;
    const char* key;
    float value;
    int32_t index;
  };
  const Case cases[] = {{79, "Variations", 1.0f, 2}, {79, "Variations", 0.5f, 1}, {79, "Variations", 0.0f, 0},
                        {79, "Variations", 7.0f, 2}, {79, "Other", 1.0f, 0},      {52, "Variations", 1.0f, 0}};
  for (const Case& c : cases) {
    PresetData preset(Id("P", c.instrument));
    preset.mValues[c.key] = c.value;
    EXPECT_TRUE(preset.UpdateVariationIndex());
    EXPECT_EQ(preset.mId.mVariationIndex, c.index) << c.instrument << " " << c.key << " " << c.value;
  }
}

TEST(PresetSlots, PartsInfoComesFromTheSlots) {
  PresetData multi = Multi();
  multi.mSlots[1].mVariationIndex = -1;
  multi.mId.mInstrumentPart1 = 0;
  EXPECT_TRUE(multi.UpdateSonvistaPartsInfo());
  EXPECT_EQ(multi.mId.mInstrumentPart1, 52);
  EXPECT_EQ(multi.mId.mInstVersionPart1, "1.0");
  EXPECT_EQ(multi.mId.mInstrumentPart2VariationIdx, 0);
  EXPECT_EQ(multi.mId.mInstVersionPart2, "2.0");

  multi.mSlots.resize(1);
  EXPECT_TRUE(multi.UpdateSonvistaPartsInfo());
  EXPECT_EQ(multi.mId.mInstrumentPart2, 0);
  EXPECT_EQ(multi.mId.mInstrumentPart2VariationIdx, -1);
  EXPECT_EQ(multi.mId.mInstVersionPart2, "");

  PresetData single = Single();
  EXPECT_FALSE(single.UpdateSonvistaPartsInfo());
}

TEST(PresetSlots, MakeFromCurrentWithIdentity) {
  PresetDataId saved = Id("Saved", 52, "1.1");
  saved.mSVVersionLast = "1.6.5";

  PresetData hostSingle = Multi();
  hostSingle.mId.mMode = 0;
  const PresetData inSlot = MakeFromCurrentWithIdentity(saved, hostSingle, 1, 52);
  EXPECT_TRUE(inSlot.mValues.empty());
  EXPECT_TRUE(inSlot.mData.empty());
  EXPECT_EQ(inSlot.mId.mName, "Saved");
  EXPECT_EQ(inSlot.mId.mInstrument, 60);
  EXPECT_EQ(inSlot.mId.mInstrumentVersion, "1.6.5");
  EXPECT_EQ(inSlot.mId.mInstrumentPart1, 52);
  EXPECT_EQ(inSlot.mSlots[0], saved);
  EXPECT_THROW(MakeFromCurrentWithIdentity(saved, hostSingle, 3, 52), std::out_of_range);

  const PresetData own = MakeFromCurrentWithIdentity(saved, Single(), 0, 52);
  EXPECT_EQ(own.mId.mName, "Saved");
  EXPECT_EQ(own.mId.mInstrument, 52);
  EXPECT_EQ(own.mSlots, Single().mSlots);

  const PresetData voices = MakeFromCurrentWithIdentity(saved, Single(), 0, 26);
  EXPECT_EQ(voices.mId.mMode, 1);
  ASSERT_EQ(voices.mSlots.size(), 10u);
  EXPECT_EQ(voices.mSlots[9].mInstrument, 26);
  EXPECT_EQ(voices.mSlots[0].mMode, 0);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
