// Macro entries of a preset record: erasing one part's macros or one macro, default names, the
// letter case of macro names and the plain mapping entries.
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "tests/jucenorvanelib/Preset/PresetLogLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace Norvane::JuceNorvaneLib {
namespace {

using namespace PresetTests;
using Test::ScopedConsoleLog;

const std::string kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\n";

// Entries just outside the scheme's ranges: mapping 0 and 37, envelope point 33, mapping slot 20.
const std::set<std::string> kOutsideNames = {"Macro1_Mapped0",         "Macro1_Mapped37",  "Macro2_Amount37",
                                             "Macro2_Env1_PointX33",   "Macro3_Env36_PointY33",
                                             "__HW_Mapped__20",        "__Mapped__20"};

bool IsOutside(const std::string& name) {
  for (const std::string& outside : kOutsideNames)
    if (name.size() >= outside.size() && name.compare(name.size() - outside.size(), outside.size(), outside) == 0)
      return true;
  return false;
}

// Every macro and mapping entry of the four macros under the prefix, plus the outside names.
void FillMacros(PresetData& preset, const std::string& prefix) {
  for (int n = 1; n <= 4; ++n) {
    const std::string macro = prefix + "Macro" + std::to_string(n);
    preset.mValues[prefix + "__Macro" + std::to_string(n)] = 0.5f;
    preset.mData[prefix + "__Macro" + std::to_string(n) + "_Name"] = "Name";
    for (int i = 1; i <= 36; ++i) {
      const std::string index = std::to_string(i);
      preset.mData[macro + "_Mapped" + index] = "\x01\x00\x00\x80";
      for (const char* field : {"_Amount", "_MinValue", "_MaxValue", "_BaseValue", "_TotalValue"})
        preset.mValues[macro + field + index] = 0.25f;
      preset.mValues[macro + "_Env" + index + "_LastActivePointIndex"] = 0.1f;
      for (int j = 1; j <= 32; ++j) {
        preset.mValues[macro + "_Env" + index + "_PointX" + std::to_string(j)] = 0.2f;
        preset.mValues[macro + "_Env" + index + "_PointY" + std::to_string(j)] = 0.3f;
      }
    }
  }
  for (int k = 0; k < 20; ++k) {
    preset.mData[prefix + "__HW_Mapped__" + std::to_string(k)] = "\x02\x00\x00\x00";
    preset.mData[prefix + "__Mapped__" + std::to_string(k)] = "\x03\x00\x00\x00";
  }
  for (const std::string& outside : kOutsideNames) {
    if (outside.find("Mapped") != std::string::npos)
      preset.mData[prefix + outside] = "\x04\x00\x00\x00";
    else
      preset.mValues[prefix + outside] = 0.9f;
  }
}

PresetData HostMulti() {
  PresetData preset;
  preset.mId.mInstrument = 60;
  preset.mId.mMode = 1;
  preset.mId.mInstrumentPart1 = 52;
  preset.mId.mInstrumentPart2 = 52;
  preset.mSlots.resize(2);
  preset.mSlots[0].mInstrument = 52;
  preset.mSlots[1].mInstrument = 52;
  FillMacros(preset, "");
  FillMacros(preset, "_Slot1_");
  FillMacros(preset, "_Slot2_");
  preset.mValues["Gain"] = 1.0f;
  return preset;
}

std::set<std::string> Names(const PresetData& preset) {
  std::set<std::string> names;
  for (const auto& entry : preset.mValues)
    names.insert("f:" + entry.first);
  for (const auto& entry : preset.mData)
    names.insert("s:" + entry.first);
  return names;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(PresetMacros, RemoveMacrosParametersErasesExactlyTheAddressedEntries) {
  struct Case {
    const char* what;
    int32_t slot;
    std::optional<uint64_t> index;
    bool result;
    std::function<bool(const std::string&)> erased; // name without the "f:"/"s:" mark
  };
  const auto mappingOfPart = [](const std::string& prefix, const std::string& name) {
    return StartsWith(name, prefix + "__HW_Mapped__") || StartsWith(name, prefix + "__Mapped__");
  };
  const Case cases[] = {
      {"all macros of part 2", 2, std::nullopt, true,
       [](const std::string& name) { return StartsWith(name, "_Slot2_") && !IsOutside(name); }},
      {"macro index 1 of the plain names", 0, 1, true,
       [&](const std::string& name) {
         return !StartsWith(name, "_Slot") && !mappingOfPart("", name) && !IsOutside(name) &&
                (StartsWith(name, "Macro2_") || StartsWith(name, "__Macro2"));
       }},
      {"index 4 is refused", 0, 4, false, [](const std::string&) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedConsoleLog log(kLogConf);
    PresetData preset = HostMulti();
    const std::set<std::string> before = Names(preset);
    EXPECT_EQ(preset.RemoveMacrosParameters(c.slot, c.index), c.result);
    const std::set<std::string> after = Names(preset);
    int erasedCount = 0;
    for (const std::string& name : before) {
      const bool expectErased = c.erased(name.substr(2));
      EXPECT_EQ(after.count(name) == 0, expectErased) << name;
      erasedCount += expectErased ? 1 : 0;
    }
    if (c.slot == 2) {
      // 4 macros x (2 + 36 x 71) entries and the 40 mapping entries of the part.
      EXPECT_EQ(erasedCount, 4 * (2 + 36 * 71) + 40);
    }
    EXPECT_EQ(HasPlacedMessage(log.Capture(), "Cannot remove macro at index 4"), c.index == 4u)
        << AllMessages(log.Capture());
    // The part has nothing left to erase now.
    if (c.result) {
      EXPECT_FALSE(preset.RemoveMacrosParameters(c.slot, c.index));
    }
  }
}

TEST(PresetMacros, DefaultMacroNames) {
  PresetData one;
  one.mId.mInstrument = 52;
  EXPECT_TRUE(one.SetDefaultMacroNames(2));
  EXPECT_EQ(one.mData, (std::map<std::string, std::string>{{"__Macro3_Name", "Time"}}));
  EXPECT_TRUE(one.mValues.empty());

  PresetData all;
  all.mId.mInstrument = 52;
  all.mData["__Macro2_Name"] = "Old";
  EXPECT_TRUE(all.SetDefaultMacroNames());
  EXPECT_EQ(all.mData, (std::map<std::string, std::string>{{"__Macro1_Name", "Brightness"},
                                                           {"__Macro2_Name", "Timbre"},
                                                           {"__Macro3_Name", "Time"},
                                                           {"__Macro4_Name", "Movement"}}));

  // A host preset that is no true multi plays its first part: the names go under its prefix.
  PresetData host;
  host.mId.mInstrument = 60;
  host.mId.mInstrumentPart1 = 52;
  EXPECT_TRUE(host.SetDefaultMacroNames(0));
  EXPECT_EQ(host.mData, (std::map<std::string, std::string>{{"_Slot1___Macro1_Name", "Brightness"}}));
}

TEST(PresetMacros, NormalizeMacroNames) {
  PresetData preset;
  preset.mId.mInstrument = 52;
  preset.mData = {{"__Macro1_Name", "fX"},
                  {"__Macro2_Name", "DEEP BASS 2"},
                  {"__Macro3_Name", ""},
                  // UTF-8: the bytes above 0x7F stay as they are, the ASCII letters change case.
                  {"__Macro4_Name", "\xC3\x89" "CHO \xC3\x89T\xC3\x89"},
                  {"Other_Name", "KEEP"}};
  EXPECT_TRUE(preset.NormalizeMacroNames());
  EXPECT_EQ(preset.mData, (std::map<std::string, std::string>{{"__Macro1_Name", "FX"},
                                                              {"__Macro2_Name", "Deep bass 2"},
                                                              {"__Macro3_Name", ""},
                                                              {"__Macro4_Name", "\xC3\x89" "cho \xC3\x89t\xC3\x89"},
                                                              {"Other_Name", "KEEP"}}));
}

TEST(PresetMacros, RemoveMacroMappingsErasesPlainMappingNamesOnly) {
  PresetData preset = HostMulti();
  EXPECT_TRUE(preset.RemoveMacroMappings());
  for (const auto& [name, value] : preset.mData) {
    const bool plainMapping = StartsWith(name, "Macro") && name.find("_Mapped") != std::string::npos;
    EXPECT_TRUE(!plainMapping || IsOutside(name)) << name;
  }
  EXPECT_TRUE(preset.mData.contains("_Slot1_Macro1_Mapped1"));
  EXPECT_TRUE(preset.mData.contains("__Mapped__3"));
  EXPECT_TRUE(preset.mValues.contains("Macro1_Amount1"));
  EXPECT_FALSE(preset.RemoveMacroMappings());
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
