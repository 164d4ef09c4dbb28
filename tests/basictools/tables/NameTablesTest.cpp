#include "basictools/NoteNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Norvane {
namespace {

TEST(MidiNoteNamesTest, SharpNamesWithOctaveFromMinusTwo) {
  const std::pair<int, const char*> cases[] = {{0, "C-2"},  {1, "C#-2"}, {11, "B-2"}, {12, "C-1"},
                                               {23, "B-1"}, {24, "C0"},  {60, "C3"},  {61, "C#3"},
                                               {69, "A3"},  {120, "C8"}, {127, "G8"}};
  for (const auto& [note, name] : cases)
    EXPECT_EQ(MidiNoteNames[static_cast<size_t>(note)], name) << note;
  static_assert(MidiNoteNames.size() == 128);
  static_assert(MidiNoteNames[60] == "C3"); // ready at compile time, before any module code runs

  const std::set<std::string_view> distinct(MidiNoteNames.begin(), MidiNoteNames.end());
  EXPECT_EQ(distinct.size(), 128u);
  EXPECT_EQ(GetMidiNoteName(-1), "");
  EXPECT_EQ(GetMidiNoteName(128), "");
  EXPECT_EQ(GetMidiNoteName(127), "G8");
}

TEST(MidiNoteNamesTest, ReverseLookup) {
  for (int note = 0; note < 128; ++note)
    EXPECT_EQ(FindMidiNoteNumber(MidiNoteNames[static_cast<size_t>(note)]), note);
  for (const char* name : {"Db3", "c3", "C 3", "C3 ", "", "C9", "H3", "C#"})
    EXPECT_EQ(FindMidiNoteNumber(name), std::nullopt) << name;
}

TEST(NksWaveformNamesTest, DeclarationOrder) {
  ASSERT_EQ(NksWaveformNames::All.size(), 21u);
  EXPECT_EQ(NksWaveformNames::All.front(), "default");
  EXPECT_EQ(NksWaveformNames::All[10], "saw");
  EXPECT_EQ(NksWaveformNames::All.back(), "complex");
  EXPECT_EQ(NksWaveformNames::Saw3, "saw3");
  const std::set<std::string_view> distinct(NksWaveformNames::All.begin(), NksWaveformNames::All.end());
  EXPECT_EQ(distinct.size(), 21u);
}

} // namespace
} // namespace Norvane
