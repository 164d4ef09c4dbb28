#include "ziptool/src/ZipFile.h"

#include "basictools/CException.h"
#include "tests/support/LogCapture.h"
#include "tests/ziptool/ZipTestSupport.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace zip {
namespace {

using namespace zip::Test;
using Norvane::CException;

constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\ncommon debug\n";

std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(LUMI_FIXTURES_DIR) + "/zip/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The message of the CException that Load throws, or "" when it does not throw.
std::string LoadError(const std::string& bytes) {
  try {
    LoadBytes(bytes);
  } catch (const CException& error) {
    return error.what();
  }
  return "";
}

using ::Norvane::Test::StartsWith;

const Files kThree = {{"a", "hello"}, {"second", "0123456789"}, {"c", ""}};

TEST(ZipReadTest, ArchiveOfAStandardToolLoads) {
  const ZipFile archive = LoadBytes(Fixture("stored.zip"));
  const ZipFile::DataMap expected = {{"hello.txt", "Hello, zip!\n"}, {"presets/one.txt", "first preset\nvalue=0.5\n"}};
  EXPECT_EQ(archive.GetDatas(), expected);
  ASSERT_EQ(archive.GetDirectory().size(), 2u);
  EXPECT_EQ(archive.GetDirectory()[1].mName, "presets/one.txt");
}

TEST(ZipReadTest, NoDataGivesAnEmptyArchive) {
  const std::string emptyArchive = Archive({});
  for (const std::string& bytes : {std::string(), emptyArchive, std::string("PK\x03", 3), std::string("plain text")}) {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    ZipFile archive = LoadBytes(bytes);
    log.Finish();
    EXPECT_TRUE(archive.GetDatas().empty());
    EXPECT_TRUE(archive.GetDirectory().empty());
    EXPECT_TRUE(log.Capture().Contains("| common      | warning | there is no data in this zip, or it is corrupted\n"))
        << bytes.size();
  }
}

TEST(ZipReadTest, MultiDiskArchivesAreRefused) {
  const std::string bytes = Archive(kThree);
  const size_t end = EndRecord(bytes);
  struct Case {
    size_t field;
    uint16_t value;
    std::string message;
  };
  const Case cases[] = {
      {4, 1, "We dont support more than one disk, this disk id is 1the central dir records start on disk 0("},
      {6, 2, "We dont support more than one disk, this disk id is 0the central dir records start on disk 2("},
      {8, 2, "We dont support more than one disk, this disk id is ("},
      {10, 4, "We dont support more than one disk, this disk id is ("},
  };
  for (const Case& c : cases) {
    std::string patched = bytes;
    PutU16(patched, end + c.field, c.value);
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    const std::string error = LoadError(patched);
    log.Finish();
    EXPECT_TRUE(StartsWith(error, c.message)) << error;
    // The same text was logged as an error before the throw.
    const std::string text = c.message.substr(0, c.message.size() - 1);
    EXPECT_TRUE(log.Capture().Contains("| common      | error   | " + text + "\n")) << text;
  }
}

TEST(ZipReadTest, LocalHeaderMismatchReport) {
  std::string bytes = Archive(kThree);
  PutU16(bytes, 8, 8); // the first local header claims deflate, its directory entry says stored
  const std::string crc = std::to_string(LoadBytes(Archive(kThree)).GetDirectory()[0].mCrc32);
  const std::string expected = "incorrect local header always <local value>[<directory value>]\n" +
                               std::string(284, ' ') +
                               "crc32, compressedsize, uncompressed, compressmethod, filename \n" + crc + "[" + crc +
                               "]\n" + "5[5]\n" + "5[5]\n" + "8[0]\n" + "a[a]\n";
  EXPECT_TRUE(StartsWith(LoadError(bytes), expected + "(")) << LoadError(bytes);
}

TEST(ZipReadTest, SignatureErrors) {
  // Long names, so that the directory holds more bytes than the records an end record may claim.
  const Files files = {{std::string(40, 'x'), "1"}, {std::string(40, 'y'), "2"}};
  const std::string bytes = Archive(files);
  const size_t end = EndRecord(bytes);
  const size_t central = CentralDirectory(bytes);

  std::string badEnd = bytes;
  PutU32(badEnd, end, 0x01020304);
  EXPECT_TRUE(
      StartsWith(LoadError(badEnd), "incorrect file format, signature of end dir central in zip file is 16909060("));

  std::string tooManyRecords = bytes;
  PutU16(tooManyRecords, end + 8, 3);
  PutU16(tooManyRecords, end + 10, 3);
  EXPECT_TRUE(StartsWith(LoadError(tooManyRecords),
                         "incorrect file format, signature of dir central in zip file is 101010256("));

  std::string badOffset = bytes;
  PutU32(badOffset, central + 42, 4); // the first record points into its local header
  const std::string value = std::to_string(GetU32(bytes, 4));
  EXPECT_TRUE(StartsWith(LoadError(badOffset),
                         "incorrect file format, signature of local header in zip file is " + value + "("));

  // A tool that writes extra fields into the local headers throws rather than loading garbage.
  EXPECT_NE(LoadError(Fixture("extra-fields.zip")).find("signature of"), std::string::npos);
}

TEST(ZipReadTest, OnlyStoredEntriesWithTheirCrcAreReturned) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  const std::string deflated = LoadError(Fixture("deflated.zip"));
  std::string corrupt = Archive(kThree);
  corrupt[30 + 1 + 2] ^= 0x20; // "hello" becomes "heLlo"
  const std::string badCrc = LoadError(corrupt);
  // A stored entry whose sizes differ in both headers.
  std::string sizes = Archive(kThree);
  PutU32(sizes, 22, 6);
  PutU32(sizes, CentralDirectory(sizes) + 24, 6);
  const std::string badSizes = LoadError(sizes);
  log.Finish();

  EXPECT_TRUE(StartsWith(deflated, "unsupported compression method 8 for the file big.txt in zip file, only stored "
                                   "entries (method 0) can be read("))
      << deflated;
  EXPECT_TRUE(StartsWith(badCrc, "incorrect zip file, the crc32 of the file a is ")) << badCrc;
  EXPECT_TRUE(StartsWith(badSizes, "incorrect zip file, the stored file a has a compressed size of 5 and an "
                                   "uncompressed size of 6("))
      << badSizes;
  EXPECT_TRUE(log.Capture().Contains("| common      | error   | incorrect zip file, the crc32 of the file a is "));
}

TEST(ZipReadTest, TruncatedArchivesThrow) {
  const std::string bytes = Archive(kThree);
  // The end record's comment length, its last two bytes, is not read.
  for (size_t length = 4; length < bytes.size() - 2; ++length) {
    const std::string error = LoadError(bytes.substr(0, length));
    EXPECT_TRUE(StartsWith(error, "incorrect ")) << length << ": " << error;
  }
}

TEST(ZipReadTest, ClaimedSizesAreBoundedByTheStream) {
  const std::string bytes = Archive(kThree);
  const size_t central = CentralDirectory(bytes);
  const size_t end = EndRecord(bytes);
  struct Patch {
    size_t at;
    uint32_t value;
    int width;
  };
  const std::vector<std::vector<Patch>> cases = {
      {{18, 0xFFFFFFF0u, 4}}, // local compressed size
      {{26, 0xFFFF, 2}},      // local name length
      {{18, 0x7FFFFFFFu, 4}, {22, 0x7FFFFFFFu, 4}, {central + 20, 0x7FFFFFFFu, 4}, {central + 24, 0x7FFFFFFFu, 4}},
      {{central + 28, 0xFFFF, 2}},                   // directory name length
      {{central + 42, 0xFFFFFF00u, 4}},              // local header offset
      {{end + 8, 0xFFFF, 2}, {end + 10, 0xFFFF, 2}}, // entry count
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string patched = bytes;
    for (const Patch& patch : cases[i]) {
      if (patch.width == 2)
        PutU16(patched, patch.at, static_cast<uint16_t>(patch.value));
      else
        PutU32(patched, patch.at, patch.value);
    }
    EXPECT_TRUE(StartsWith(LoadError(patched), "incorrect ")) << i << ": " << LoadError(patched);
  }
}

TEST(ZipReadTest, RandomCorruptionThrowsOrLoadsConsistentData) {
  const std::string bytes = Archive(kThree);
  std::mt19937 random(1234);
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string mutated = bytes;
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < changes; ++k)
      mutated[random() % mutated.size()] = static_cast<char>(random() & 0xFF);
    try {
      const ZipFile archive = LoadBytes(mutated);
      ++loaded;
      for (const DirectoryEntry& entry : archive.GetDirectory())
        EXPECT_EQ(archive.GetDatas().at(entry.mName).size(), entry.mUncompressedSize);
    } catch (const CException&) {
    }
  }
  EXPECT_GT(loaded, 0); // changes in time stamps and attributes are harmless
}

TEST(ZipReadTest, DuplicateNamesKeepTheFirstEntry) {
  std::string bytes = Archive({{"a", "first"}, {"b", "other"}});
  bytes[30 + 1 + 5 + 30] = 'a';                       // second local name
  bytes[CentralDirectory(bytes) + 46 + 1 + 46] = 'a'; // second directory name
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  const ZipFile archive = LoadBytes(bytes);
  log.Finish();
  EXPECT_EQ(archive.GetDatas(), (ZipFile::DataMap{{"a", "first"}}));
  ASSERT_EQ(archive.GetDirectory().size(), 1u);
  EXPECT_TRUE(log.Capture().Contains("This file a is already in the ZipFile"));

  std::ostringstream out;
  archive.Write(out);
  EXPECT_EQ(LoadBytes(out.str()).GetDatas(), archive.GetDatas());
}

} // namespace
} // namespace zip
