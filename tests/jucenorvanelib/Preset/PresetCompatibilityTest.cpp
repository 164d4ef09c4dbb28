// Records saved by older versions: mapping identifiers moved, values rescaled, macro entries
// renamed or dropped, in the order record first, then each part; and the readers that run it.
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/PresetPaths.h"
#include "tests/jucenorvanelib/Preset/PresetArchiveTestSupport.h"
#include "tests/jucenorvanelib/Preset/PresetLogLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

using namespace PresetTests;
using Test::LogCapture;
using Test::ScopedConsoleLog;

const std::string kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\ncommon debug\n";
const std::string kMoreThanThree =
    "Version provided with more than 3 numbers. Be careful, comparison is only performed on the 3 first numbers";
constexpr uint32_t kFlag = 0x80000000u;

std::string Bytes(uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
          static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
}

PresetData Record(int32_t instrument, std::string version, bool factory = false) {
  PresetData preset(PresetDataId("Bank", "Name", "Keys", "Author"));
  preset.mId.mInstrument = instrument;
  preset.mId.mInstrumentVersion = std::move(version);
  preset.mId.mFactory = factory;
  return preset;
}

PresetDataId Part(int32_t instrument, std::string version) {
  PresetDataId id("Bank", "Part", "Keys", "Author");
  id.mInstrument = instrument;
  id.mInstrumentVersion = std::move(version);
  return id;
}

// A host multi at record version 5.0.0 with the two given parts.
PresetData HostMulti(PresetDataId part1, PresetDataId part2) {
  PresetData preset = Record(60, "5.0.0");
  preset.mId.mMode = 1;
  preset.mId.mInstrumentPart1 = part1.mInstrument;
  preset.mId.mInstrumentPart2 = part2.mInstrument;
  preset.mSlots = {std::move(part1), std::move(part2)};
  preset.mChildren = {{Part(52, "1")}, {Part(52, "1")}};
  return preset;
}

TEST(PresetCompatibility, ConversionRules) {
  struct Case {
    const char* what;
    std::function<PresetData()> make;
    std::function<void(const PresetData&, const LogCapture&)> check;
  };
  const Case cases[] = {
      {"this plug-in at 1.1.0: macro 1 mappings move",
       [] {
         PresetData p = Record(52, "1.1.0");
         p.mData = {{"Macro1_Mapped1", Bytes(10579 | kFlag)},
                    {"Macro1_Mapped2", Bytes(10579)},
                    {"Macro1_Mapped3", "ab"},
                    {"Macro1_Mapped4", Bytes(10566 | kFlag) + "tail"}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mData.at("Macro1_Mapped1"), Bytes(13 | kFlag));
         EXPECT_EQ(p.mData.at("Macro1_Mapped2"), Bytes(10579));
         EXPECT_EQ(p.mData.at("Macro1_Mapped3"), "ab");
         EXPECT_EQ(p.mData.at("Macro1_Mapped4"), Bytes(0 | kFlag));
       }},
      {"this plug-in at 1.1.2 is current",
       [] {
         PresetData p = Record(52, "1.1.2");
         p.mData = {{"Macro1_Mapped1", Bytes(10579 | kFlag)}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mData.at("Macro1_Mapped1"), Bytes(10579 | kFlag));
       }},
      {"this plug-in at 1.1.1: macro 4 mappings move",
       [] {
         PresetData p = Record(52, "1.1.1");
         p.mData = {{"Macro4_Mapped7", Bytes(10453 | kFlag)},
                    {"Macro4_Mapped36", Bytes(10545 | kFlag)},
                    {"Macro4_Mapped1", Bytes(10447 | kFlag)},
                    {"Macro3_Mapped1", Bytes(10453 | kFlag)}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mData.at("Macro4_Mapped7"), Bytes(31 | kFlag));
         EXPECT_EQ(p.mData.at("Macro4_Mapped36"), Bytes((22 + 101) | kFlag));
         EXPECT_EQ(p.mData.at("Macro4_Mapped1"), Bytes(10447 | kFlag));
         EXPECT_EQ(p.mData.at("Macro3_Mapped1"), Bytes(10453 | kFlag));
       }},
      {"user preset of 27 at 1.5.1: parameter mappings rebased",
       [] {
         PresetData p = Record(27, "1.5.1");
         p.mData = {{"__Mapped__0", Bytes(255)},       {"__Mapped__1", Bytes(257)},
                    {"__Mapped__2", Bytes(1 | kFlag)}, {"__Mapped__3", Bytes(0xFFFFFFFFu)},
                    {"__Mapped__4", "x"},              {"_Slot1___Mapped__0", Bytes(255)}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mData.at("__Mapped__0"), Bytes(1 | kFlag));
         EXPECT_EQ(p.mData.at("__Mapped__1"), Bytes(257));
         EXPECT_EQ(p.mData.at("__Mapped__2"), Bytes(1 | kFlag));
         EXPECT_EQ(p.mData.at("__Mapped__3"), Bytes(0xFFFFFFFFu));
         EXPECT_EQ(p.mData.at("__Mapped__4"), "x");
         EXPECT_EQ(p.mData.at("_Slot1___Mapped__0"), Bytes(255));
         // A second pass moves nothing again.
         PresetData again = p;
         again.ApplyCompatibilityConversions();
         EXPECT_EQ(again.mData, p.mData);
       }},
      {"factory preset of 27 keeps its parameter mappings",
       [] {
         PresetData p = Record(27, "1.5.1", true);
         p.mData = {{"__Mapped__0", Bytes(255)}};
         p.mValues["ModEnvelope_5_FunctionGenerator_Destination"] = 0.3f;
         return p;
       },
       [](const PresetData& p, const LogCapture&) { EXPECT_EQ(p.mData.at("__Mapped__0"), Bytes(255)); }},
      {"algorithm steps of 25",
       [] {
         PresetData p = Record(25, "2.0.0");
         p.mValues = {{"Algorithm", 0.5f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues.at("Algorithm"), 16.0f * (1.0f / 31.0f));
       }},
      {"the last algorithm stays the last",
       [] {
         PresetData p = Record(25, "2.0.0");
         p.mValues = {{"Algorithm", 1.0f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) { EXPECT_EQ(p.mValues.at("Algorithm"), 1.0f); }},
      {"macro mappings of 68 shift, compared unsigned",
       [] {
         PresetData p = Record(68, "0.90.0.B");
         p.mData = {{"Macro2_Mapped5", Bytes(100)},
                    {"Macro3_Mapped36", Bytes(200)},
                    {"Macro1_Mapped1", Bytes(7 | kFlag)},
                    {"Macro1_Mapped2", Bytes(50)},
                    {"Macro4_Mapped3", Bytes(0xFFFFFFFFu)},
                    {"Macro4_Mapped37", Bytes(100)}};
         return p;
       },
       [](const PresetData& p, const LogCapture& log) {
         EXPECT_EQ(p.mData.at("Macro2_Mapped5"), Bytes(102));
         EXPECT_EQ(p.mData.at("Macro3_Mapped36"), Bytes(203));
         EXPECT_EQ(p.mData.at("Macro1_Mapped1"), Bytes((7 | kFlag) + 5));
         EXPECT_EQ(p.mData.at("Macro1_Mapped2"), Bytes(50));
         EXPECT_EQ(p.mData.at("Macro4_Mapped3"), Bytes(0xFFFFFFFFu));
         EXPECT_EQ(p.mData.at("Macro4_Mapped37"), Bytes(100));
         // The record's version and the gate are both read with four numbers.
         EXPECT_EQ(CountLines(log, kMoreThanThree), 2);
       }},
      {"old host preset: macro values and names renamed",
       [] {
         PresetData p = Record(60, "4.1.0");
         p.mValues = {{"Macro1", 0.3f}, {"Macro4", 0.7f}};
         p.mData = {{"Macro1_Name", "Air"}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"__Macro1", 0.3f}, {"__Macro4", 0.7f}}));
         EXPECT_EQ(p.mData, (std::map<std::string, std::string>{{"__Macro1_Name", "Air"}}));
       }},
      {"host preset at 4.90.0 keeps its macro names",
       [] {
         PresetData p = Record(60, "4.90.0");
         p.mValues = {{"Macro1", 0.3f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"Macro1", 0.3f}}));
       }},
      {"host single in multi mode loses its plain macro mappings",
       [] {
         PresetData p = HostMulti(Part(52, "1.2.0"), Part(0, ""));
         p.mData = {{"Macro2_Mapped3", Bytes(5)}, {"_Slot1_Macro2_Mapped3", Bytes(5)}};
         return p;
       },
       [](const PresetData& p, const LogCapture& log) {
         EXPECT_EQ(p.mData, (std::map<std::string, std::string>{{"_Slot1_Macro2_Mapped3", Bytes(5)}}));
         EXPECT_TRUE(HasMessage(log, "Remove macros on slot 0 on sonvista single preset")) << AllMessages(log);
       }},
      {"a true multi keeps them",
       [] {
         PresetData p = HostMulti(Part(52, "1.2.0"), Part(9, "1"));
         p.mData = {{"Macro2_Mapped3", Bytes(5)}};
         return p;
       },
       [](const PresetData& p, const LogCapture& log) {
         EXPECT_TRUE(p.mData.contains("Macro2_Mapped3"));
         EXPECT_FALSE(log.Contains("Remove macros on slot 0"));
       }},
      {"factory part of 11 reads and writes plain names",
       [] {
         PresetData p = HostMulti(Part(11, "1"), Part(52, "1.2.0"));
         p.mId.mFactory = true;
         p.mValues = {{"_Slot1_Tremolo On/Off", 0.0f}, {"_Slot1_Tremolo Depth", 0.7f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         for (const char* name : {"Tremolo On/Off", "Tremolo Depth", "Tremolo Rate", "Vibrato On/Off", "Vibrato Depth",
                                  "Vibrato Rate"})
           EXPECT_EQ(p.mValues.at(name), 0.0f) << name;
         EXPECT_EQ(p.mValues.at("_Slot1_Tremolo Depth"), 0.7f);
       }},
      {"factory shelves of 28 switched on",
       [] {
         PresetData p = Record(28, "1", true);
         p.mValues = {{"Equalizer Low Shelf Active", 0.0f},
                      {"Equalizer Low Shelf Gain", 0.9f},
                      {"Equalizer High Shelf Active", 1.0f},
                      {"Equalizer High Shelf Gain", 0.9f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues.at("Equalizer Low Shelf Active"), 1.0f);
         EXPECT_EQ(p.mValues.at("Equalizer Low Shelf Gain"), 0.5f);
         EXPECT_EQ(p.mValues.at("Equalizer High Shelf Gain"), 0.9f);
       }},
      {"factory routing of 3: the last old routing moves",
       [] {
         PresetData p = Record(3, "1", true);
         p.mValues = {{"MODULATION02_INPUT", 12.0f / 15.0f}, {"MODULATION05_INPUT", 12.0f / 15.0f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues.at("MODULATION02_INPUT"), 12.0f / 15.0f);
         EXPECT_EQ(p.mValues.at("MODULATION05_INPUT"), 8.0f / 15.0f);
         EXPECT_EQ(p.mValues.at("MODULATION05_AMOUNT"), 0.5f);
         EXPECT_EQ(p.mValues.at("MODULATION05_OUTPUT"), 11.0f / 35.0f);
       }},
      {"factory routing of 3 already in place",
       [] {
         PresetData p = Record(3, "1", true);
         p.mValues = {{"MODULATION01_INPUT", 8.0f / 15.0f},
                      {"MODULATION01_OUTPUT", 11.0f / 35.0f},
                      {"MODULATION05_INPUT", 12.0f / 15.0f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues.at("MODULATION05_INPUT"), 12.0f / 15.0f);
         EXPECT_FALSE(p.mValues.contains("MODULATION05_AMOUNT"));
       }},
      {"sequencer of 36: the first free column takes the transpose",
       [] {
         PresetData p = Record(36, "2.0.0", true);
         p.mValues = {{"GroupModulations_Src3_Out0_Amount", 0.7f}, {"GroupModulations_Src1_Out1_Amount", 0.5f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues.at("Param1_ModDest"), 0.0f);
         EXPECT_EQ(p.mValues.at("Param2_ModDest"), 6.0f / 69.0f);
         EXPECT_EQ(p.mValues.at("GroupModulations_Src2_Out1_Amount"), 0.501f);
         EXPECT_FALSE(p.mValues.contains("GroupModulations_Src2_Out0_Amount"));
       }},
      {"sequencer of 36 in the factory bank is left alone",
       [] {
         PresetData p = Record(36, "2.0.0", true);
         p.mId.mPack = "Factory";
         p.mValues = {{"Param3_ModDest", 6.0f / 69.0f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_EQ(p.mValues, (std::map<std::string, float>{{"Param3_ModDest", 6.0f / 69.0f}}));
       }},
      {"old compressor gains of 51 rescaled",
       [] {
         PresetData p = Record(51, "0.90.1.B");
         p.mValues = {{"FX1_Compressor_InputGain", 0.6f}, {"FX2_Compressor_InputGain", 0.1f}};
         return p;
       },
       [](const PresetData& p, const LogCapture&) {
         EXPECT_FLOAT_EQ(p.mValues.at("FX1_Compressor_InputGain"), 0.7f);
         EXPECT_EQ(p.mValues.at("FX2_Compressor_InputGain"), 0.0f);
         EXPECT_EQ(p.mValues.at("FX3_Compressor_InputGain"), 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedConsoleLog log(kLogConf);
    PresetData preset = c.make();
    EXPECT_TRUE(preset.ApplyCompatibilityConversions());
    c.check(preset, log.Capture());
  }
}

TEST(PresetCompatibility, EveryReadOfAFourNumberGateLogs) {
  ScopedConsoleLog log(kLogConf);
  PresetData preset = Record(52, "2.0.0");
  preset.mId.mMode = 1;
  preset.mId.mInstrument = 60;
  preset.mId.mInstrumentVersion = "5.4.2";
  preset.ApplyCompatibilityConversions();
  preset.ApplyCompatibilityConversions();
  // Each pass reads the gate "5.4.3.B" once.
  EXPECT_EQ(CountLines(log.Capture(), kMoreThanThree), 2);
}

// The record is converted first, then each part with its own instrument and version; the record's
// own version still gates the record-level groups.
TEST(PresetCompatibility, PartsAreConvertedWithTheirOwnInstrumentAndVersion) {
  const float fxStep9 = 9.0f / 12.0f;
  PresetData multi = HostMulti(Part(52, "1.1.0"), Part(0, "5.4.2"));
  multi.mId.mInstrumentPart2 = 9; // a true multi, so the plain mappings are kept
  multi.mData = {{"_Slot1_Macro1_Mapped1", Bytes(10579 | kFlag)},
                 {"Macro1_Mapped1", Bytes(10579 | kFlag)},
                 {"_Slot2_Macro1_Mapped1", Bytes(10579 | kFlag)}};
  multi.mValues = {{"FX1_SELECTOR", fxStep9}, {"FX1_Dry_Wet", 0.2f}, {"FX2_SELECTOR", 0.1f}, {"FX2_Dry_Wet", 0.2f}};
  PresetData converted = multi;
  converted.ApplyCompatibilityConversions();
  EXPECT_EQ(converted.mData.at("_Slot1_Macro1_Mapped1"), Bytes(13 | kFlag));
  EXPECT_EQ(converted.mData.at("Macro1_Mapped1"), Bytes(10579 | kFlag));
  EXPECT_EQ(converted.mData.at("_Slot2_Macro1_Mapped1"), Bytes(10579 | kFlag));
  // Neither the record (5.0.0) nor the part of instrument 0 lies in 5.4.1 .. 5.4.3.
  EXPECT_EQ(converted.mValues.at("FX1_Dry_Wet"), 0.2f);

  // A part of another instrument at 5.4.2 doubles the mix of the selector at step 9 only.
  multi.mSlots[1].mInstrument = 9;
  converted = multi;
  converted.ApplyCompatibilityConversions();
  EXPECT_EQ(converted.mValues.at("FX1_Dry_Wet"), 0.4f);
  EXPECT_EQ(converted.mValues.at("FX2_Dry_Wet"), 0.2f);

  // ... and again when the record itself lies in the range.
  converted = multi;
  converted.mId.mInstrumentVersion = "5.4.3";
  converted.ApplyCompatibilityConversions();
  EXPECT_EQ(converted.mValues.at("FX1_Dry_Wet"), 0.8f);

  EXPECT_THROW(multi.ConvertParametersForCompatibility(3), std::out_of_range);
}

TEST(PresetCompatibility, ChildListsOfTheOrganProduct) {
  PresetData single = Record(58, "1");
  single.mSlots = {Part(58, "1"), Part(58, "1")};
  single.mChildren = {{Part(58, "1")}, {}};
  single.ApplyCompatibilityConversions();
  EXPECT_TRUE(single.mSlots.empty());
  EXPECT_TRUE(single.mChildren.empty());

  PresetData multi = HostMulti(Part(58, "1"), Part(52, "1.2.0"));
  multi.ApplyCompatibilityConversions();
  ASSERT_EQ(multi.mChildren.size(), 2u);
  EXPECT_TRUE(multi.mChildren[0].empty());
  EXPECT_EQ(multi.mChildren[1].size(), 1u);
  EXPECT_EQ(multi.mSlots.size(), 2u);
}

TEST(PresetCompatibility, IdentitiesOfRecordAndPartsAreUpgraded) {
  PresetData multi = HostMulti(Part(52, "1.2.0"), Part(9, "1"));
  multi.mId.mType.clear();
  multi.mId.mLegacyType = "Percussion";
  multi.mSlots[0].mType.clear();
  multi.mSlots[0].mLegacyType = "SFX";
  multi.mSlots[0].mLegacyTags = {"Ambient"};
  multi.ApplyCompatibilityConversions();
  EXPECT_EQ(multi.mId.mType, "Drums");
  EXPECT_EQ(multi.mSlots[0].mType, "Sound Effects");
  EXPECT_EQ(multi.mSlots[0].mSubtype, "Ambient SFX");
  EXPECT_EQ(multi.mSlots[1].mType, "Electric Piano");
}

TEST(PresetCompatibility, MissingAlgorithmFailsTheConversion) {
  PresetData preset = Record(25, "2.0.0");
  preset.mValues = {{"Other", 0.5f}};
  EXPECT_THROW(preset.ApplyCompatibilityConversions(), std::out_of_range);
  EXPECT_FALSE(preset.mValues.contains("Algorithm"));
}

class PresetCompatibilityFiles : public Norvane::Test::TempDirTest {};

TEST_F(PresetCompatibilityFiles, ReadersConvertOnOptionBitOne) {
  PresetData old = Record(52, "1.1.0");
  old.mData = {{"Macro1_Mapped1", Bytes(10579 | kFlag)}};
  old.mId.mType.clear();
  old.mId.mLegacyType = "SFX";
  old.mId.mLegacyTags = {"Ambient"};
  const std::string path = mTemp.Write("User/Bank/Name", ArchiveOf(old));

  PresetData converted;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, converted, 3));
  EXPECT_EQ(converted.mData.at("Macro1_Mapped1"), Bytes(13 | kFlag));
  EXPECT_EQ(converted.mId.mType, "Sound Effects");
  PresetData plain;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, plain, 1));
  EXPECT_EQ(plain.mData.at("Macro1_Mapped1"), Bytes(10579 | kFlag));

  PresetDataId id;
  ASSERT_TRUE(PresetData::ReadPresetId(path, id, 2));
  EXPECT_EQ(id.mType, "Sound Effects");
  EXPECT_EQ(id.mSubtype, "Ambient SFX");
  ASSERT_TRUE(PresetData::ReadPresetId(path, id, 0));
  EXPECT_EQ(id.mType, "");
}

TEST_F(PresetCompatibilityFiles, MissingAlgorithmFailsTheRead) {
  PresetData preset = Record(25, "2.0.0");
  preset.mValues = {{"Other", 0.5f}};
  const std::string path = mTemp.Write("User/Bank/Name", ArchiveOf(preset));
  ScopedConsoleLog log(kLogConf);
  PresetData read;
  EXPECT_FALSE(PresetData::ReadPresetFile(path, read, 3));
  // libstdc++ names the failed lookup "map::at".
  EXPECT_TRUE(HasPlacedMessage(log.Capture(), "Invalid preset : could not read data \"" + QuotedPath(path) +
                                                  "\" with error : map::at"))
      << AllMessages(log.Capture());
  EXPECT_TRUE(PresetData::ReadPresetFile(path, read, 1));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
