#include "basictools/PresetLibraryKeys.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace Norvane {
namespace {

bool Carries(TagPlaylistKeys::Record record, std::string_view key) {
  const auto keys = TagPlaylistKeys::KeysOf(record);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(PresetLibraryKeysTest, PresetEntriesOfSongsAndTags) {
  using namespace TagPlaylistKeys;
  EXPECT_TRUE(Carries(Record::SongPreset, "uuid"));
  EXPECT_TRUE(Carries(Record::SongPreset, "idx"));
  EXPECT_FALSE(Carries(Record::SongPreset, "date_added"));
  EXPECT_TRUE(Carries(Record::TagPreset, "date_added"));
  EXPECT_FALSE(Carries(Record::TagPreset, "uuid"));
  EXPECT_FALSE(Carries(Record::TagPreset, "idx"));
  for (Record record : {Record::TagFile, Record::TagPreset, Record::PlaylistFile, Record::Song, Record::SongPreset})
    EXPECT_TRUE(Carries(record, "name"));
  EXPECT_TRUE(Carries(Record::PlaylistFile, "songs"));
  EXPECT_TRUE(Carries(Record::Song, "presets"));
  EXPECT_FALSE(Carries(Record::PlaylistFile, "presets"));

  ASSERT_EQ(BrowserStateKeys.size(), 5u);
  EXPECT_EQ(BrowserStateKeys[1], "pre-selected-item");
  EXPECT_EQ(BrowserRootNodeId, "##ROOT");
}

TEST(PresetLibraryKeysTest, HelpLinkOpensOnlyWebAddresses) {
  const nlohmann::json record = {
      {"ResourcesUrl", "https://example.com/resources"},
      {"FAQUrl", "HTTP://example.com/faq?q=1"},
      {"Empty", ""},
      {"Number", 12},
      {"File", "file:///etc/passwd"},
      {"Script", "javascript:alert(1)"},
      {"Program", "/usr/bin/xterm"},
      {"NoHost", "https://"},
      {"Blank", "https://example.com/a b"},
      {"NewLine", "https://example.com/\n--flag"},
  };
  EXPECT_EQ(GetHelpLinkAddress(record, HelpLinkKeys::ResourcesUrl), "https://example.com/resources");
  EXPECT_EQ(GetHelpLinkAddress(record, HelpLinkKeys::FAQUrl), "HTTP://example.com/faq?q=1");
  for (const char* key : {"Missing", "Empty", "Number", "File", "Script", "Program", "NoHost", "Blank", "NewLine"})
    EXPECT_EQ(GetHelpLinkAddress(record, key), std::nullopt) << key;
  EXPECT_EQ(GetHelpLinkAddress(nlohmann::json::array({"https://example.com"}), "ResourcesUrl"), std::nullopt);
  EXPECT_EQ(GetHelpLinkAddress(nlohmann::json(), "ResourcesUrl"), std::nullopt);
}

} // namespace
} // namespace Norvane
