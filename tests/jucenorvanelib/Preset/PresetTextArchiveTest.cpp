// The preset text archive: a reference preset byte for byte, the token forms, hand-written
// archives of older class versions, and what a damaged or hostile archive does.
#include "jucenorvanelib/src/Preset/PresetDataArchive.h"
#include "jucenorvanelib/src/Preset/TextArchive.h"
#include "tests/jucenorvanelib/Preset/PresetArchiveTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>

namespace Norvane::JuceNorvaneLib {
namespace {

using namespace PresetTests;
using namespace std::string_literals;
using Norvane::Test::CommaLocale;

// The token that a record with the single value V writes for it.
std::string ValueToken(float value) {
  PresetData preset;
  preset.mValues["V"] = value;
  const std::string text = ArchiveOf(preset);
  const std::string before = " 1 V ";
  const std::size_t start = text.find(before) + before.size();
  return text.substr(start, text.find(' ', start) - start);
}

template <class Function> std::string RuntimeErrorOf(Function&& function) {
  try {
    function();
  } catch (const ArchiveException& error) {
    ADD_FAILURE() << "archive error " << error.what();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

template <class Function> ArchiveException::Code ArchiveErrorOf(Function&& function) {
  try {
    function();
  } catch (const ArchiveException& error) {
    return error.GetCode();
  }
  ADD_FAILURE() << "no ArchiveException";
  return ArchiveException::Code::OutputStreamError;
}

TEST(PresetTextArchive, ReferencePresetWritesTheReferenceLineAndReadsBackEqual) {
  PresetData preset = ReferencePreset();
  const std::string text = ArchiveOf(preset);
  EXPECT_EQ(text, kReferenceLine + "\n");

  const PresetData read = ReadArchive(text);
  EXPECT_FALSE(read.IsDifferent(ReferencePreset()));
  EXPECT_EQ(read.mId.mType, "Bass");
  EXPECT_EQ(read.mId.mMetadata, (std::map<std::string, std::string>{{"Type", "Bass"}}));
  EXPECT_FLOAT_EQ(read.mValues.at("Mix"), 0.12345679f);

  // The same bytes under a decimal-comma locale.
  CommaLocale comma;
  PresetData again = ReferencePreset();
  EXPECT_EQ(ArchiveOf(again), kReferenceLine + "\n");
  EXPECT_FALSE(ReadArchive(text).IsDifferent(ReferencePreset()));
}

TEST(PresetTextArchive, SideRecords) {
  std::ostringstream liked;
  WriteFactoryModifiedArchive(liked, PresetDataFactoryModified(true));
  EXPECT_EQ(liked.str(), "22 serialization::archive 10 0 7 1\n");
  std::istringstream likedIn(liked.str());
  EXPECT_TRUE(ReadFactoryModifiedArchive(likedIn).mFavorite);

  std::vector<FileToImport> files{{"Samples/My Voice.wav", "RIFF\n\0x"s}, {"b", ""}};
  std::ostringstream list;
  WriteFilesToImportArchive(list, files);
  // The vector's preamble, the count, item version 1, and the element preamble before the
  // first element only.
  EXPECT_EQ(list.str(), "22 serialization::archive 10 0 0 2 1 0 1 20 Samples/My Voice.wav 7 RIFF\n\0x 1 b 0 \n"s);
  std::istringstream listIn(list.str());
  const std::vector<FileToImport> read = ReadFilesToImportArchive(listIn);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].mPath, std::filesystem::path("Samples/My Voice.wav"));
  EXPECT_EQ(read[0].mContent, "RIFF\n\0x"s);
  EXPECT_EQ(read[1].mPath, std::filesystem::path("b"));
  EXPECT_EQ(read[1].mContent, "");
}

TEST(PresetTextArchive, TokenForms) {
  struct FloatCase {
    float value;
    const char* token;
  };
  const FloatCase cases[] = {
      {0.5f, "0.5"},      {0.12345678901f, "0.12345679"},  {0.00001f, "1e-05"}, {0.0f, "0"}, {-0.25f, "-0.25"},
      {1e7f, "10000000"}, {123456789.0f, "1.2345679e+08"}, {0.1f, "0.1"},
  };
  for (const bool comma : {false, true}) {
    std::optional<CommaLocale> locale;
    if (comma)
      locale.emplace();
    for (const FloatCase& c : cases) {
      EXPECT_EQ(ValueToken(c.value), c.token) << c.value << (comma ? " under a comma locale" : "");
      PresetData preset;
      preset.mValues["V"] = c.value;
      EXPECT_EQ(RoundTrip(preset).mValues.at("V"), c.value) << c.token;
    }
  }

  // Non-finite values are written as 0 and the written record holds 0 afterwards; a const record
  // is written from a copy and keeps its values.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(ValueToken(bad), "0");
    PresetData preset;
    preset.mValues["V"] = bad;
    ArchiveOf(preset);
    EXPECT_EQ(preset.mValues.at("V"), 0.0f);
    std::ostringstream out;
    PresetData constSource;
    constSource.mValues["V"] = bad;
    WritePresetDataArchive(out, static_cast<const PresetData&>(constSource));
    EXPECT_FALSE(std::isfinite(constSource.mValues.at("V")));
  }

  // Strings travel as length and bytes: blanks, line breaks and empty texts come back unchanged.
  PresetData texts;
  texts.mId.mName = " two  words\nand a line ";
  texts.mId.mComment = "\n";
  texts.mData["Text"] = "a b\r\n\tc";
  texts.mData[""] = "";
  texts.mData["Bytes"] = "\0\xff "s;
  const PresetData textsBack = RoundTrip(texts);
  EXPECT_EQ(textsBack.mId.mName, texts.mId.mName);
  EXPECT_EQ(textsBack.mId.mComment, "\n");
  EXPECT_EQ(textsBack.mData, texts.mData);

  // Two identities in one archive: the preamble "0 7" comes once, and the slot list's item
  // version is 7.
  PresetData parts = ReferencePreset();
  parts.mSlots.emplace_back("Bank", "Part", "", "");
  const std::string withSlot = ArchiveOf(parts);
  EXPECT_NE(withSlot.find(" 0 0 1 7 4 Part 4 Bank 0 "), std::string::npos) << withSlot;
  EXPECT_EQ(withSlot.find("0 7 0 7"), std::string("22 serialization::archive 10 ").size());
  EXPECT_EQ(withSlot.find(" 0 7 ", 35), std::string::npos) << withSlot;

  // The integer list has no preamble: count, item version, values.
  PresetData products;
  products.mId.mProductIds = {3, -4};
  EXPECT_NE(ArchiveOf(products).find(" -1 2 0 3 -4 0  0 0 0 0 "), std::string::npos) << ArchiveOf(products);
  EXPECT_EQ(RoundTrip(products).mId.mProductIds, (std::vector<int32_t>{3, -4}));
}

TEST(PresetTextArchive, FullHeaderAndPartsRoundTrip) {
  PresetData preset = ReferencePreset();
  PresetDataId& id = preset.mId;
  id.mAuthor = "Sound Designer";
  id.mLegacyType = "Pad";
  id.mLegacyTags = {"Warm", "Slow Attack"};
  id.mFactory = true;
  id.mFavorite = true;
  id.mComment = "for the intro";
  id.mSaveTime = 1700000000123ull;
  id.mVariationIndex = 2;
  id.mLegacyFlag1 = 1;
  id.mLegacyFlag2 = 200;
  id.mLegacyFlag3 = 3;
  id.mMode = 1;
  id.mProductText = "product text";
  id.mMetadata = {{"SampleDuration", "1200"}, {"Custom", "kept"}};
  id.mPlaylistPreset = 4;
  id.mHardwareVersion = 3;
  id.mIsInitPreset = 0;
  id.mOriginalPackName = "Factory Bank";
  id.mOriginalPresetName = "Original";
  id.mOriginalFactory = true;
  id.mInstrumentPart1 = 7;
  id.mInstrumentPart2 = 9;
  id.mInstrumentPart1VariationIdx = 0;
  id.mInstrumentPart2VariationIdx = 5;
  id.mSVVersionFirst = "1.0";
  id.mSVVersionLast = "2.1";
  id.mInstVersionPart1 = "3.0.1";
  id.mInstVersionPart2 = "";
  id.mArtist = "Artist";
  id.mSubtype = "Soft";
  id.mCharacteristics = {{"Genre", {"Pop", "Rock"}}, {"Timbre", {"Dark"}}, {"Empty", {}}};
  preset.mSlots = {PresetDataId("A", "One", "Lead", ""), PresetDataId("B", "Two", "", "x")};
  preset.mSlots[1].mVariationIndex = 4;
  preset.mChildren = {{}, {PresetDataId("C", "Child", "", "")}};

  const PresetData read = RoundTrip(preset);
  EXPECT_FALSE(read.IsDifferent(preset));
  const PresetDataId& back = read.mId;
  EXPECT_EQ(back.mLegacyTags, id.mLegacyTags);
  EXPECT_EQ(back.mLegacyType, "Pad");
  EXPECT_EQ(back.mVariationIndex, 2);
  EXPECT_EQ(back.mLegacyFlag2, 200);
  EXPECT_EQ(back.mProductText, "product text");
  EXPECT_EQ(back.mPlaylistPreset, 4);
  EXPECT_EQ(back.mHardwareVersion, 3);
  EXPECT_EQ(back.mIsInitPreset, 0);
  EXPECT_EQ(back.mOriginalPackName, "Factory Bank");
  EXPECT_EQ(back.mOriginalPresetName, "Original");
  EXPECT_TRUE(back.mOriginalFactory);
  EXPECT_EQ(back.mInstrumentPart1, 7);
  EXPECT_EQ(back.mInstrumentPart2, 9);
  EXPECT_EQ(back.mInstrumentPart1VariationIdx, 0);
  EXPECT_EQ(back.mInstrumentPart2VariationIdx, 5);
  EXPECT_EQ(back.mSVVersionFirst, "1.0");
  EXPECT_EQ(back.mSVVersionLast, "2.1");
  EXPECT_EQ(back.mInstVersionPart1, "3.0.1");
  EXPECT_EQ(back.mMetadata.at("Characteristics"), "Empty,;Genre,Pop|Rock;Timbre,Dark;");
  EXPECT_EQ(back.mMetadata.at("Custom"), "kept");
  EXPECT_EQ(back.mMetadata.at("SampleDuration"), "1200");
  EXPECT_EQ(back.mMetadata.at("InstVersionPart2"), "");
  EXPECT_EQ(read.mSlots[1].mVariationIndex, 4);
  EXPECT_EQ(read.mChildren[1][0].mName, "Child");
}

TEST(PresetTextArchive, MetadataMirror) {
  // "Tags" never survives a write; other keys travel unchanged.
  PresetData preset;
  preset.mId.mMetadata = {{"Tags", "Old|Words"}, {"Custom", "kept"}};
  preset.mId.mInstrumentPart1 = 0;
  preset.mId.mInstVersionPart1 = "1.2.0";
  preset.mId.mPlaylistPreset = -5;
  const std::string text = ArchiveOf(preset);
  EXPECT_EQ(text.find("Tags"), std::string::npos);
  EXPECT_EQ(text.find("InstVersionPart1"), std::string::npos);
  EXPECT_EQ(text.find("InstrumentPart1"), std::string::npos);
  EXPECT_EQ(text.find("PlaylistPreset"), std::string::npos);
  EXPECT_EQ(preset.mId.mMetadata, (std::map<std::string, std::string>{{"Custom", "kept"}}));
  const PresetDataId back = ReadArchive(text).mId;
  EXPECT_EQ(back.mMetadata, (std::map<std::string, std::string>{{"Custom", "kept"}}));
  EXPECT_EQ(back.mInstVersionPart1, "");
  EXPECT_EQ(back.mPlaylistPreset, 0);

  // A "Tags" entry read from a file stays in the record until the next write.
  const std::string withTags = "22 serialization::archive 10 0 7 0 7 0  0  0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 "
                               "0 -1 0 0 0  0 0 1 0 0 0 4 Tags 3 Old 0 0 0 7 0 0 0 0 0 0 0 0 0 0\n";
  PresetData tagged = ReadArchive(withTags);
  EXPECT_EQ(tagged.mId.mMetadata.at("Tags"), "Old");
  EXPECT_EQ(ArchiveOf(tagged).find("Tags"), std::string::npos);

  // A numeric entry that is not a number fails the read; one that starts with a number is read.
  const auto withHardware = [](const std::string& value) {
    return "22 serialization::archive 10 0 7 0 7 0  0  0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 0 0 0  0 0 1 0 "
           "0 0 15 HardwareVersion " +
           std::to_string(value.size()) + " " + value + " 0 0 0 7 0 0 0 0 0 0 0 0 0 0\n";
  };
  EXPECT_THROW(ReadArchive(withHardware("x1")), std::invalid_argument);
  EXPECT_EQ(ReadArchive(withHardware("12 rev")).mId.mHardwareVersion, 12);

  // The characteristics text, both ways.
  EXPECT_EQ(PresetDataId::CharacteristicsToText({{"Genre", {"Pop", "Rock"}}, {"Timbre", {"Dark"}}}),
            "Genre,Pop|Rock;Timbre,Dark;");
  EXPECT_EQ(PresetDataId::CharacteristicsFromText("Mood,Dark|Warm;;Style,;"),
            (PresetDataId::Characteristics{{"Mood", {"Dark", "Warm"}}, {"Style", {}}}));
  EXPECT_EQ(PresetDataId::CharacteristicsFromText("A,x|y;;B,"),
            (PresetDataId::Characteristics{{"A", {"x", "y"}}, {"B", {}}}));
  EXPECT_EQ(PresetDataId::CharacteristicsFromText("A,x;A,y;"), (PresetDataId::Characteristics{{"A", {"x"}}}));
  EXPECT_TRUE(PresetDataId::CharacteristicsFromText("").empty());
}

// ---------------------------------------------------------------------------------------------
// Older class versions, hand-written.

TEST(PresetTextArchive, VersionZeroPreset) {
  struct Case {
    const char* factory;
    const char* mode;
    const char* pack;
    int32_t expectedMode;
  };
  for (const Case& c : {Case{"1", "3", "Factory", 1}, Case{"0", "0", "User", 0}, Case{"1", "1", "Factory", 1},
                        Case{"0", "2", "User", 1}}) {
    // Preamble 0 0; the flags 1 0 1, the mode and one unused bool; the version-0 header (name,
    // author, type, factory flag); empty slot list and value map; all values as texts.
    const std::string text = std::string("22 serialization::archive 10 0 0 1 0 1 ") + c.mode +
                             " 0 0 0 3 Pad 2 Me 4 Lead " + c.factory +
                             " 0 0 0 0 0 0 0 0 0 0 3 0 0 0 6 Cutoff 4 0.25 4 Name 3 Pad 5 Range 5 1e999\n";
    const PresetData preset = ReadArchive(text);
    EXPECT_EQ(preset.mId.mName, "Pad");
    EXPECT_EQ(preset.mId.mAuthor, "Me");
    EXPECT_EQ(preset.mId.mLegacyType, "Lead");
    EXPECT_EQ(preset.mId.mPack, c.pack);
    EXPECT_EQ(preset.mId.mMode, c.expectedMode) << c.mode;
    EXPECT_EQ(preset.mId.mLegacyFlag1, 0);
    EXPECT_EQ(preset.mId.mLegacyFlag2, 1);
    EXPECT_EQ(preset.mId.mLegacyFlag3, 1);
    EXPECT_EQ(preset.mValues, (std::map<std::string, float>{{"Cutoff", 0.25f}}));
    EXPECT_EQ(preset.mData, (std::map<std::string, std::string>{{"Name", "Pad"}, {"Range", "1e999"}}));
  }
  // The text-to-float step reads the classic form under any locale.
  CommaLocale comma;
  const PresetData preset = ReadArchive("22 serialization::archive 10 0 0 0 0 0 0 0 0 0 0  0  0  0 0 0 0 0 0 0 0 0 0 0 "
                                        "1 0 0 0 1 A 5 0.125\n");
  EXPECT_EQ(preset.mValues, (std::map<std::string, float>{{"A", 0.125f}}));
}

TEST(PresetTextArchive, VersionsOneAndTwoHaveNoPerSlotLists) {
  // Version 1: no flags, variation, products or metadata; version 2 adds the flags and the mode.
  const std::string v1 = "22 serialization::archive 10 0 1 0 1 3 Pad 4 Bank 52 2 Me 4 Lead 0 0 1 0 3 Old 1 0 0  0 5 "
                         "1.0.0 0 0 0 1 0 0 1 0 0 0 6 Cutoff 0.25 0 0 0 0\n";
  const std::string v2 = "22 serialization::archive 10 0 2 0 2 3 Pad 4 Bank 52 2 Me 4 Lead 0 0 1 0 3 Old 1 0 0  0 5 "
                         "1.0.0 1 2 3 1 0 0 0 2 0 0 1 0 0 0 6 Cutoff 0.25 0 0 0 0\n";
  for (const std::string& text : {v1, v2}) {
    const PresetData preset = ReadArchive(text);
    EXPECT_EQ(preset.mId.mName, "Pad");
    EXPECT_EQ(preset.mId.mPack, "Bank");
    EXPECT_EQ(preset.mId.mInstrument, 52);
    EXPECT_EQ(preset.mId.mLegacyTags, std::vector<std::string>{"Old"});
    EXPECT_TRUE(preset.mId.mFactory);
    EXPECT_EQ(preset.mId.mInstrumentVersion, "1.0.0");
    EXPECT_EQ(preset.mId.mVariationIndex, -1);
    EXPECT_TRUE(preset.mChildren.empty());
    EXPECT_EQ(preset.mValues, (std::map<std::string, float>{{"Cutoff", 0.25f}}));
    EXPECT_TRUE(preset.mData.empty());
  }
  const PresetData two = ReadArchive(v2);
  EXPECT_EQ(two.mId.mLegacyFlag1, 1);
  EXPECT_EQ(two.mId.mLegacyFlag2, 2);
  EXPECT_EQ(two.mId.mLegacyFlag3, 3);
  EXPECT_EQ(two.mId.mMode, 1);

  // Version 3 carries the per-slot lists: one part with one child (no preambles for the inner
  // list and the identities, whose types already occurred).
  const std::string v3 =
      "22 serialization::archive 10 0 3 0 3 3 Pad 4 Bank 1 0  4 Lead 0 0 0 0 0 0 0  0 0  0 0 0 1 "
      "0 0 1 3 4 Part 4 Bank 52 0  4 Lead 0 0 0 0 0  0 0  0 0 0 0 0 0 1 0 1 3 5 Child 4 Bank 52 0  4 "
      "Lead 0 0 0 0 0  0 0  0 0 0 0 0 0 0 0 0 0 0 0\n";
  const PresetData three = ReadArchive(v3);
  ASSERT_EQ(three.mSlots.size(), 1u);
  EXPECT_EQ(three.mSlots[0].mName, "Part");
  EXPECT_EQ(three.GetSlotInstrument(1), 52);
  ASSERT_EQ(three.mChildren.size(), 1u);
  ASSERT_EQ(three.mChildren[0].size(), 1u);
  EXPECT_EQ(three.mChildren[0][0].mName, "Child");
}

TEST(PresetTextArchive, VersionSixSampleDurationAndVersionNinePlaylist) {
  const auto v6 = [](const char* duration) {
    return std::string("22 serialization::archive 10 0 6 0 6 3 Pad 4 Bank 52 0  4 Lead 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 "
                       "0 0 0  ") +
           duration + " 0 0 0 6 0 0 0 0 0 0 0 0 0 0 0 0\n";
  };
  EXPECT_TRUE(ReadArchive(v6("0")).mId.mMetadata.empty());
  EXPECT_EQ(ReadArchive(v6("1200")).mId.mMetadata, (std::map<std::string, std::string>{{"SampleDuration", "1200"}}));
  // A key already in the record is kept.
  PresetData existing;
  existing.mId.mMetadata["SampleDuration"] = "5";
  std::istringstream in(v6("1200"));
  ReadPresetDataArchive(existing, in);
  EXPECT_EQ(existing.mId.mMetadata.at("SampleDuration"), "5");

  // Version 9: the metadata's playlist number 3 gives way to the trailing 5; the list of texts
  // before it (no preamble: its type occurred as the legacy tags) is dropped.
  const std::string v9 = "22 serialization::archive 10 0 9 0 9 3 Pad 4 Bank 52 0  4 Lead 0 0 0 0 0 0 0  0 0  0 0 0 0 "
                         "-1 0 0 0  0 0 1 0 0 0 14 PlaylistPreset 1 3 2 0 3 one 3 two 5 0 0 0 9 0 0 0 0 0 0 0 0 0 0\n";
  const PresetData nine = ReadArchive(v9);
  EXPECT_EQ(nine.mId.mPlaylistPreset, 5);
  EXPECT_EQ(nine.mId.mMetadata.at("PlaylistPreset"), "3");
  // Version 8 has the list but no trailing number.
  std::string v8 = v9;
  v8.replace(v8.find("0 9 0 9"), 7, "0 8 0 8");
  v8.replace(v8.find("3 two 5 "), 8, "3 two ");
  EXPECT_EQ(ReadArchive(v8).mId.mPlaylistPreset, 3);
}

TEST(PresetTextArchive, LibraryVersionThreeHasNoItemVersions) {
  const std::string v3Library =
      "22 serialization::archive 3 0 7 0 7 4 Init 4 User 52 0  7 Unknown 0 0 0 0 0 0  0 5 1.0.0 0 0 0 0 -1 0 0  0 0 1 "
      "0 0 4 Type 4 Bass 0 0 0 0 0 0 0 0 2 0 0 4 Gain 0.5 3 Mix 0.12345679 1 4 Mode 1 A\n";
  EXPECT_FALSE(ReadArchive(v3Library).IsDifferent(ReferencePreset()));
}

TEST(PresetTextArchive, VersionsAboveNineAndDamagedArchivesFail) {
  std::string tooNew = kReferenceLine;
  tooNew.replace(tooNew.find("0 7 0 7"), 7, "0 10 0 7");
  EXPECT_EQ(RuntimeErrorOf([&] { ReadArchive(tooNew); }), "PresetData version 10 is too high. Can't read preset.");
  std::string idTooNew = kReferenceLine;
  idTooNew.replace(idTooNew.find("0 7 0 7"), 7, "0 7 0 10");
  EXPECT_EQ(RuntimeErrorOf([&] { ReadArchive(idTooNew); }), "PresetDataId version 10 is too high. Can't read preset.");
  EXPECT_EQ(RuntimeErrorOf([&] {
              std::istringstream in(idTooNew);
              ReadPresetDataIdArchive(in);
            }),
            "PresetDataId version 10 is too high. Can't read preset.");

  using Code = ArchiveException::Code;
  struct Case {
    std::string text;
    Code code;
  };
  const std::string body = kReferenceLine.substr(std::string("22 serialization::archive 10").size());
  const Case cases[] = {
      {"22 serialization::archivX 10" + body, Code::InvalidSignature},
      {"21 serialization::archiv 10" + body, Code::InvalidSignature},
      {"22 serialization::archive 11" + body, Code::UnsupportedVersion},
      {"<?xml version=\"1.0\"?>", Code::InvalidSignature},
      {"", Code::InvalidSignature},
      {kReferenceLine.substr(0, kReferenceLine.size() - 6), Code::InputStreamError},
      {kReferenceLine.substr(0, kReferenceLine.size() - 1), Code::InputStreamError},
      {"22 serialization::archive 10 0 7 0 7 4 Init 4 User fifty", Code::InputStreamError},
      {"22 serialization::archive 10 0 7 0 7 4 Init 4 User 99999999999", Code::InputStreamError},
      {"22 serialization::archive 10 1 7", Code::InputStreamError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArchiveErrorOf([&] { ReadArchive(c.text); }), c.code) << c.text;
}

TEST(PresetTextArchive, ParseHelperStopsAfterTheIdentity) {
  const std::size_t idEnd = kReferenceLine.find("4 Bass") + 6;
  std::istringstream in(kReferenceLine.substr(0, idEnd) + " whatever follows");
  const PresetDataId id = ReadPresetDataIdArchive(in);
  EXPECT_EQ(id, ReferencePreset().mId);
  EXPECT_EQ(id.mType, "Bass");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, " whatever follows");
}

TEST(PresetTextArchive, BytesAfterTheArchiveStayUnread) {
  std::istringstream in(kReferenceLine + "\nNEXT" + kReferenceLine);
  PresetData first;
  ReadPresetDataArchive(first, in);
  EXPECT_FALSE(first.IsDifferent(ReferencePreset()));
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), '\n');
  char next[4];
  in.read(next, 4);
  EXPECT_EQ(std::string(next, 4), "NEXT");
  PresetData second;
  ReadPresetDataArchive(second, in);
  EXPECT_FALSE(second.IsDifferent(ReferencePreset()));
}

// A stream buffer over fixed bytes that cannot seek, as a socket or a pipe.
class UnseekableBuffer : public std::streambuf {
public:
  explicit UnseekableBuffer(std::string bytes) : mBytes(std::move(bytes)) {
    setg(mBytes.data(), mBytes.data(), mBytes.data() + mBytes.size());
  }

private:
  std::string mBytes;
};

TEST(PresetTextArchive, LengthsAndCountsFromTheDataAreBounded) {
  // The reference line with one length or count changed: the state's first string claims
  // 2^40 bytes, the legacy tags 2^40 entries, the float map 2^64 - 1, the signature 2^40 bytes.
  const auto changed = [](const std::string& from, const std::string& to) {
    std::string text = kReferenceLine;
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string hugeName = changed("4 Init", "1099511627776 Init");
  const std::string hugeTags = changed("7 Unknown 0 0 0", "7 Unknown 0 0 1099511627776");
  const std::string hugeValues = changed(" 2 0 0 0 4 Gain", " 18446744073709551615 0 0 0 4 Gain");
  const std::string hugeSignature = changed("22 serialization", "1099511627776 serialization");
  // Each is refused when its length or count is read, naming it, and nothing as large as the
  // input is allocated meanwhile.
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c :
       {Case{hugeName, "a string of 1099511627776 bytes"}, Case{hugeTags, "a list of 1099511627776 items"},
        Case{hugeValues, "a map of 18446744073709551615 items"}, Case{hugeSignature, "invalid signature"}}) {
    std::istringstream in(c.text);
    PresetData preset;
    Norvane::Test::AllocationScope allocations;
    try {
      ReadPresetDataArchive(preset, in);
      ADD_FAILURE() << "read " << c.text;
    } catch (const ArchiveException& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
    EXPECT_LE(allocations.LargestSize(), c.text.size()) << c.text;
  }

  // A buffer that cannot tell its size: the string grows with the bytes that arrive and fails at
  // their end.
  {
    Norvane::Test::AllocationScope allocations;
    UnseekableBuffer buffer(hugeName + std::string(10000, 'x'));
    std::istream in(&buffer);
    PresetData preset;
    EXPECT_EQ(ArchiveErrorOf([&] { ReadPresetDataArchive(preset, in); }), ArchiveException::Code::InputStreamError);
    EXPECT_LT(allocations.LargestSize(), 64u * 1024u);
  }
  UnseekableBuffer whole(kReferenceLine + "\n");
  std::istream wholeIn(&whole);
  PresetData preset;
  ReadPresetDataArchive(preset, wholeIn);
  EXPECT_FALSE(preset.IsDifferent(ReferencePreset()));
}

TEST(PresetTextArchive, WritingToAFailedStreamThrows) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  PresetData preset = ReferencePreset();
  EXPECT_EQ(ArchiveErrorOf([&] { WritePresetDataArchive(out, preset); }), ArchiveException::Code::OutputStreamError);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
