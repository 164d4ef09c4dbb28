// Preset files on disk: verified writes that never damage the previous file, the readers and their
// failures, the reconciliation of name and bank with the file's place, and the liked-flag side files.
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/PresetPaths.h"
#include "tests/jucenorvanelib/Preset/PresetArchiveTestSupport.h"
#include "tests/jucenorvanelib/Preset/PresetLogLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib {
namespace {

namespace fs = std::filesystem;
using namespace PresetTests;
using Test::ScopedConsoleLog;
using Test::TempDir;

const std::string kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\ncommon debug\n";

PresetData UserInit(std::string bank = "B") {
  PresetData preset = ReferencePreset();
  preset.mId.mPack = std::move(bank);
  return preset;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(fs::relative(entry.path(), folder).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

PresetData ReadBack(const std::string& path) {
  PresetData preset;
  EXPECT_TRUE(PresetData::ReadPresetFile(path, preset, 0)) << path;
  return preset;
}

class PresetFiles : public Test::TempDirTest {
protected:
  std::string Root() const { return mTemp.Path(); }
};

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(PresetFiles, Writing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(PresetData&)> change;
    std::function<bool(const PresetData&, const std::string& root)> save;
    bool written;
    std::string file;                                  // relative to the root; "" when none is written
    std::function<std::string(const PresetData&)> log; // a placed error line, or "" for none
  };
  auto saveToRoot = [](const PresetData& p, const std::string& root) { return p.SaveToFile(root); };
  const Case cases[] = {
      {"user preset", [](PresetData&) {}, saveToRoot, true, "User/B/Init", nullptr},
      {"factory preset", [](PresetData& p) { p.mId.mFactory = true; }, saveToRoot, true, "Factory/B/Init", nullptr},
      {"full path, any place", [](PresetData&) {},
       [](const PresetData& p, const std::string& root) { return p.SaveToFileFromFullPath(root + "/x/y/Other"); }, true,
       "x/y/Other", nullptr},
      {"empty path", [](PresetData&) {},
       [](const PresetData& p, const std::string&) { return PresetData::WritePresetFile({}, p); }, false, "",
       [](const PresetData&) { return std::string("Couldn't write preset file, empty path"); }},
      {"empty bank", [](PresetData& p) { p.mId.mPack.clear(); }, saveToRoot, false, "",
       [](const PresetData& p) {
         return "can not save a preset that has no pack nor preset name : " + p.mId.ToDebugString();
       }},
      {"empty name", [](PresetData& p) { p.mId.mName.clear(); }, saveToRoot, false, "",
       [](const PresetData& p) {
         return "can not save a preset that has no pack nor preset name : " + p.mId.ToDebugString();
       }},
      {"bank that is a path", [](PresetData& p) { p.mId.mPack = "../B"; }, saveToRoot, false, "",
       [](const PresetData&) { return std::string("Couldn't write preset file, empty path"); }},
      {"empty full path", [](PresetData&) {},
       [](const PresetData& p, const std::string&) { return p.SaveToFileFromFullPath(""); }, false, "",
       [](const PresetData&) { return std::string("can not save a preset with an empty path"); }},
      {"NaN value", [nan](PresetData& p) { p.mValues["Gain"] = nan; }, saveToRoot, false, "",
       [](const PresetData& p) { return "error while writing preset " + p.mId.ToDebugString(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    PresetData preset = UserInit();
    c.change(preset);
    ScopedConsoleLog log(kLogConf);
    EXPECT_EQ(c.save(preset, root.Path()), c.written);
    EXPECT_EQ(FilesBelow(root.Path()), c.file.empty() ? std::vector<std::string>{} : std::vector{c.file});
    if (!c.file.empty()) {
      const std::string path = root / c.file;
      EXPECT_TRUE(TempDir::Read(path).starts_with("22 serialization::archive 10 "));
      EXPECT_FALSE(ReadBack(path).IsDifferent(preset));
      EXPECT_TRUE(HasMessage(log.Capture(), "save preset to file : " + path));
    }
    if (c.log) {
      EXPECT_TRUE(HasPlacedMessage(log.Capture(), c.log(preset))) << AllMessages(log.Capture());
    }
  }
}

TEST_F(PresetFiles, OverwritingLogsTheQuotedPathAndReplacesTheContent) {
  PresetData preset = UserInit();
  ASSERT_TRUE(preset.SaveToFile(Root()));
  const std::string path = mTemp / "User/B/Init";
  preset.mValues["Gain"] = 0.25f;
  ScopedConsoleLog log(kLogConf);
  EXPECT_TRUE(preset.SaveToFile(Root()));
  EXPECT_TRUE(HasMessage(log.Capture(), "Writing preset to a file that already exists.\"" + path + "\""));
  EXPECT_EQ(ReadBack(path).mValues.at("Gain"), 0.25f);
  EXPECT_EQ(FilesBelow(Root()), std::vector<std::string>{"User/B/Init"});
}

// A refused check and a write cut short both leave the user's previous file exactly as it was.
TEST_F(PresetFiles, FailedWritesKeepThePreviousFile) {
  PresetData preset = UserInit();
  ASSERT_TRUE(preset.SaveToFile(Root()));
  const std::string path = mTemp / "User/B/Init";
  const std::string before = TempDir::Read(path);

  PresetData bad = preset;
  bad.mValues["Gain"] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(bad.SaveToFile(Root()));
  EXPECT_EQ(TempDir::Read(path), before);

  PresetData big = preset;
  for (int i = 0; i < 500; ++i)
    big.mValues["Value" + std::to_string(i)] = 0.5f;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(big.SaveToFile(Root()) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(TempDir::Read(path), before);
  EXPECT_EQ(FilesBelow(Root()), std::vector<std::string>{"User/B/Init"});
}

TEST_F(PresetFiles, WriteFailureIsLogged) {
  PresetData preset = UserInit();
  const std::string folder = mTemp.MakeDir("User/B/Init"); // a folder where the file should go
  ScopedConsoleLog log(kLogConf);
  EXPECT_FALSE(preset.SaveToFile(Root()));
  EXPECT_TRUE(HasPlacedMessage(log.Capture(),
                               "Failed to write data to \"" + folder + "\" with error : " + std::strerror(EISDIR)))
      << AllMessages(log.Capture());
  EXPECT_TRUE(fs::is_directory(folder));
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(PresetFiles, MissingFileAndQuotedPaths) {
  struct Case {
    std::string name;
    std::string quoted; // the name as the quoted path writes it
  };
  const Case cases[] = {{"plain", "plain"}, {"a\"b", "a&\"b"}, {"x&y", "x&&y"}};
  for (const Case& c : cases) {
    const std::string path = mTemp / c.name;
    EXPECT_EQ(QuotedPath(path), "\"" + Root() + "/" + c.quoted + "\"");
    ScopedConsoleLog log(kLogConf);
    PresetData preset;
    EXPECT_FALSE(PresetData::ReadPresetFile(path, preset, 3));
    EXPECT_TRUE(HasPlacedMessage(log.Capture(), "Could not read preset. File not found: " + QuotedPath(path)))
        << AllMessages(log.Capture());
    PresetDataId id;
    EXPECT_FALSE(PresetData::ReadPresetId(path, id, 3));
    EXPECT_EQ(CountLines(log.Capture(), "Invalid preset : could not read data \"" + QuotedPath(path) + "\""), 1);
  }
}

TEST_F(PresetFiles, ReadPresetIdRefusesANewerArchive) {
  PresetData preset = ReferencePreset();
  std::string text = ArchiveOf(preset);
  ASSERT_TRUE(text.starts_with("22 serialization::archive 10 0 7 "));
  text.replace(text.find(" 0 7 "), 5, " 0 10 ");
  const std::string path = mTemp.Write("User/User/Init", text);
  ScopedConsoleLog log(kLogConf);
  PresetDataId id;
  EXPECT_FALSE(PresetData::ReadPresetId(path, id, 0));
  EXPECT_TRUE(
      HasPlacedMessage(log.Capture(), "Invalid preset : could not read data \"" + QuotedPath(path) +
                                          "\" with error : PresetData version 10 is too high. Can't read preset."))
      << AllMessages(log.Capture());
}

// The identity reader stops where the identity ends: the bytes after it may be anything.
TEST_F(PresetFiles, ReadPresetIdReadsOnlyTheIdentity) {
  PresetData preset = ReferencePreset();
  const std::string text = ArchiveOf(preset);
  std::istringstream counting(text);
  ReadPresetDataIdArchive(counting);
  const auto consumed = static_cast<std::size_t>(counting.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
  ASSERT_GT(consumed, 0u);
  ASSERT_LT(consumed, text.find(" 4 Gain "));

  const std::string path = mTemp.Write("User/User/Init", text.substr(0, consumed) + " garbage that is no archive");
  PresetDataId id;
  EXPECT_TRUE(PresetData::ReadPresetId(path, id, 1));
  EXPECT_EQ(id, preset.mId);
  PresetData whole;
  EXPECT_FALSE(PresetData::ReadPresetFile(path, whole, 0));
}

TEST_F(PresetFiles, ReadingFillsVariationAndPartFields) {
  PresetData variation;
  variation.mId = PresetDataId("B", "Wide", "", "");
  variation.mId.mInstrument = 79;
  variation.mValues["Variations"] = 0.5f;
  ASSERT_EQ(variation.mId.mVariationIndex, -1);
  ASSERT_TRUE(variation.SaveToFile(Root()));
  EXPECT_EQ(ReadBack(mTemp / "User/B/Wide").mId.mVariationIndex, 1);

  PresetData multi;
  multi.mId = PresetDataId("B", "Duo", "", "");
  multi.mId.mInstrument = 60;
  multi.mId.mMode = 1;
  multi.mSlots = {PresetDataId("B", "One", "", ""), PresetDataId("B", "Two", "", "")};
  multi.mSlots[0].mInstrument = 52;
  multi.mSlots[0].mInstrumentVersion = "1.2";
  multi.mSlots[1].mInstrument = 9;
  multi.mSlots[1].mVariationIndex = 2;
  multi.mSlots[1].mInstrumentVersion = "3.0";
  multi.mChildren.resize(2);
  ASSERT_TRUE(multi.SaveToFile(Root()));
  const PresetDataId read = ReadBack(mTemp / "User/B/Duo").mId;
  EXPECT_EQ(read.mInstrumentPart1, 52);
  EXPECT_EQ(read.mInstVersionPart1, "1.2");
  EXPECT_EQ(read.mInstrumentPart1VariationIdx, 0); // no variation reads as the first
  EXPECT_EQ(read.mInstrumentPart2, 9);
  EXPECT_EQ(read.mInstVersionPart2, "3.0");
  EXPECT_EQ(read.mInstrumentPart2VariationIdx, 2);
}

// ---------------------------------------------------------------------------------------------
// Reconciling name and bank with the file's place

TEST_F(PresetFiles, RenamedFileGivesItsNameAndIsRewritten) {
  PresetData preset = UserInit();
  ASSERT_TRUE(preset.SaveToFile(Root()));
  const std::string renamed = mTemp / "User/B/Renamed";
  fs::rename(mTemp / "User/B/Init", renamed);

  PresetData read;
  ScopedConsoleLog log(kLogConf);
  ASSERT_TRUE(PresetData::ReadPresetFile(renamed, read, PresetData::kReadCheckFileSystem));
  EXPECT_EQ(read.mId.mName, "Renamed");
  EXPECT_EQ(read.mId.mPack, "B");
  EXPECT_TRUE(HasMessage(log.Capture(), "save preset to file : " + QuotedPath(renamed)));
  EXPECT_EQ(ReadBack(renamed).mId.mName, "Renamed");
  EXPECT_EQ(FilesBelow(Root()), std::vector<std::string>{"User/B/Renamed"});

  // Once they agree nothing is written any more.
  const auto stamp = fs::last_write_time(renamed);
  const std::string bytes = TempDir::Read(renamed);
  PresetDataId id;
  ASSERT_TRUE(PresetData::ReadPresetId(renamed, id, PresetData::kReadCheckFileSystem));
  EXPECT_EQ(id.mName, "Renamed");
  EXPECT_EQ(TempDir::Read(renamed), bytes);
  EXPECT_EQ(fs::last_write_time(renamed), stamp);
}

TEST_F(PresetFiles, MovedFactoryPresetTakesTheFolderAsBank) {
  PresetData preset = UserInit();
  preset.mId.mFactory = true;
  ASSERT_TRUE(preset.SaveToFile(Root()));
  fs::create_directories(mTemp / "Factory/Other");
  const std::string moved = mTemp / "Factory/Other/Init";
  fs::rename(mTemp / "Factory/B/Init", moved);

  PresetDataId id;
  ASSERT_TRUE(PresetData::ReadPresetId(moved, id, PresetData::kReadCheckFileSystem));
  EXPECT_EQ(id.mPack, "Other");
  EXPECT_EQ(id.mName, "Init");
  EXPECT_TRUE(id.mFactory);
  EXPECT_EQ(ReadBack(moved).mId.mPack, "Other");
}

TEST_F(PresetFiles, PlaylistPresetKeepsItsBank) {
  struct Case {
    const char* what;
    std::string fileName;
    std::string expectedName;
    bool rewritten;
  };
  const Case cases[] = {{"name equals the file name", "Init", "Init", false},
                        {"name differs", "Other Name", "Other Name", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    PresetData preset = UserInit();
    preset.mId.mPlaylistPreset = 3;
    const std::string path = root / ("Playlist 1/" + c.fileName);
    ASSERT_TRUE(preset.SaveToFileFromFullPath(path));
    const std::string before = TempDir::Read(path);

    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read, PresetData::kReadCheckFileSystem));
    EXPECT_EQ(read.mId.mName, c.expectedName);
    EXPECT_EQ(read.mId.mPack, "B");
    EXPECT_EQ(TempDir::Read(path) != before, c.rewritten);
    EXPECT_EQ(ReadBack(path).mId.mPack, "B");
  }
}

TEST_F(PresetFiles, ReadOnlyFileThatDisagreesFailsTheRead) {
  PresetData preset = UserInit();
  ASSERT_TRUE(preset.SaveToFile(Root()));
  const std::string renamed = mTemp / "User/B/Renamed";
  fs::rename(mTemp / "User/B/Init", renamed);
  fs::permissions(renamed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = TempDir::Read(renamed);

  ScopedConsoleLog log(kLogConf);
  PresetData read;
  EXPECT_FALSE(PresetData::ReadPresetFile(renamed, read, PresetData::kReadCheckFileSystem));
  PresetDataId id;
  EXPECT_FALSE(PresetData::ReadPresetId(renamed, id, PresetData::kReadCheckFileSystem));
  EXPECT_EQ(CountLines(log.Capture(), "] Invalid preset : could not read data \"" + QuotedPath(renamed) +
                                          "\" with error : output stream error"),
            2)
      << AllMessages(log.Capture());
  EXPECT_TRUE(
      HasPlacedMessage(log.Capture(), "could not reopen preset for save for error checking permissions: " + renamed));
  EXPECT_EQ(TempDir::Read(renamed), before);
  // Without the check the same file reads.
  EXPECT_TRUE(PresetData::ReadPresetFile(renamed, read, 0));
}

// ---------------------------------------------------------------------------------------------
// Liked-flag side files

TEST_F(PresetFiles, SideFilePaths) {
  EXPECT_EQ(PresetData::GetPresetInfoPath("/r/Lumitone/Factory/B/P"),
            fs::path("/r/FactoryEdit/Lumitone/Factory/B/P.info"));
  EXPECT_EQ(PresetData::GetPresetInfoPath("/r/Lumitone/Factory/Vintage Factory/P"),
            fs::path("/r/FactoryEdit/Lumitone/Factory/Factory/P.info"));
}

TEST_F(PresetFiles, SideFileOverridesTheArchivedLikedFlag) {
  struct Case {
    const char* what;
    bool archived;
    std::optional<bool> side;
    bool liked;
  };
  const Case cases[] = {{"no side file, liked in the archive", true, std::nullopt, true},
                        {"no side file, not liked", false, std::nullopt, false},
                        {"side file true over false", false, true, true},
                        {"side file false over true", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    PresetData preset = UserInit();
    preset.mId.mFactory = true;
    preset.mId.mFavorite = c.archived;
    const std::string path = root / "Lumitone/Factory/B/Init";
    ASSERT_TRUE(preset.SaveToFileFromFullPath(path));
    if (c.side) {
      PresetDataId liked = preset.mId;
      liked.mFavorite = *c.side;
      ASSERT_TRUE(PresetData::WritePresetInfo(path, liked)); // creates the FactoryEdit folders
      EXPECT_TRUE(TempDir::Read(root / "FactoryEdit/Lumitone/Factory/B/Init.info")
                      .starts_with("22 serialization::archive 10 "));
    }
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read, PresetData::kReadCheckFileSystem));
    EXPECT_EQ(read.mId.mFavorite, c.liked);
    PresetDataId id;
    ASSERT_TRUE(PresetData::ReadPresetId(path, id, 0));
    EXPECT_EQ(id.mFavorite, c.liked);
  }
}

TEST_F(PresetFiles, UserPresetIgnoresSideFiles) {
  PresetData preset = UserInit();
  const std::string path = mTemp / "Lumitone/User/B/Init";
  ASSERT_TRUE(preset.SaveToFileFromFullPath(path));
  PresetDataId liked = preset.mId;
  liked.mFavorite = true;
  ASSERT_TRUE(PresetData::WritePresetInfo(path, liked));
  EXPECT_FALSE(ReadBack(path).mId.mFavorite);
  mTemp.Write("FactoryEdit/Lumitone/User/B/Broken.info", "not an archive");
  PresetDataId id;
  EXPECT_FALSE(PresetData::ReadPresetInfo(mTemp / "Lumitone/User/B/Broken", id));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
