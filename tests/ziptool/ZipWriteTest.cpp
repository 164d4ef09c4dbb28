#include "ziptool/src/Crc32.h"
#include "ziptool/src/ZipFile.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/ziptool/ZipTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#ifdef LUMI_HAVE_POCO_ZIP
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>
#endif

#include <iterator>
#include <random>

namespace zip {
namespace {

using namespace zip::Test;

constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\ncommon debug\ninternal debug\n";

std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

const Files kFiles = {
    {"presets/Warm Pad.nvp", "<preset name=\"Warm Pad\"/>\n"},
    {"binary.bin", std::string("\0\xff\x01\x80zip\0", 8) + RandomBytes(3000, 7)},
    {"empty", ""},
    {"images/pr\xc3\xa9set.png", RandomBytes(200, 9)},
};

TEST(ZipWriteTest, RoundTripKeepsNamesContentsAndOffsets) {
  const std::string bytes = Archive(kFiles);
  const ZipFile loaded = LoadBytes(bytes);
  EXPECT_EQ(loaded.GetDatas(), ZipFile::DataMap(kFiles.begin(), kFiles.end()));
  ASSERT_EQ(loaded.GetDirectory().size(), kFiles.size());
  for (size_t i = 0; i < kFiles.size(); ++i) {
    const DirectoryEntry& entry = loaded.GetDirectory()[i];
    EXPECT_EQ(entry.mName, kFiles[i].first);
    EXPECT_EQ(GetU32(bytes, entry.mLocalHeaderOffset), ZipFile::kLocalHeaderSignature);
    EXPECT_EQ(bytes.substr(entry.mLocalHeaderOffset + 30, entry.mName.size()), entry.mName);
  }

  // Writing what was loaded gives the same archive back.
  std::ostringstream again;
  loaded.Write(again);
  EXPECT_EQ(again.str(), bytes);
}

TEST(ZipWriteTest, LocalHeaderOffsetsAndLayout) {
  const std::string bytes = Archive({{"a", "0123456789"}, {"bb", ""}, {"c", "abcde"}});
  const ZipFile loaded = LoadBytes(bytes);
  ASSERT_EQ(loaded.GetDirectory().size(), 3u);
  EXPECT_EQ(loaded.GetDirectory()[0].mLocalHeaderOffset, 0u);
  EXPECT_EQ(loaded.GetDirectory()[1].mLocalHeaderOffset, 41u);
  EXPECT_EQ(loaded.GetDirectory()[2].mLocalHeaderOffset, 73u);

  // Locals end at 73 + 30 + 1 + 5; three central headers of 46 bytes plus their names follow.
  ASSERT_EQ(bytes.size(), 109u + 142u + 22u);
  const size_t end = EndRecord(bytes);
  EXPECT_EQ(GetU32(bytes, end), ZipFile::kEndRecordSignature);
  EXPECT_EQ(GetU16(bytes, end + 8), 3);
  EXPECT_EQ(GetU16(bytes, end + 10), 3);
  EXPECT_EQ(GetU32(bytes, end + 12), 142u);
  EXPECT_EQ(GetU32(bytes, end + 16), 109u);
  EXPECT_EQ(GetU16(bytes, 28), 0); // no extra field in the local headers
}

TEST(ZipWriteTest, EmptyArchiveIsTheEndRecordAlone) {
  std::ostringstream out;
  ZipFile().Write(out);
  EXPECT_EQ(out.str(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(ZipWriteTest, AddingAPresentNameChangesNothing) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ZipFile archive;
  std::istringstream first("first");
  ASSERT_TRUE(archive.AddFile("a", first));
  std::ostringstream before;
  archive.Write(before);

  std::istringstream second("second contents");
  const bool added = archive.AddFile("a", second);
  log.Finish();
  EXPECT_FALSE(added);
  std::ostringstream after;
  archive.Write(after);
  EXPECT_EQ(after.str(), before.str());
  EXPECT_EQ(archive.GetDatas().at("a"), "first");
  EXPECT_TRUE(log.Capture().Contains("| common      | warning | This file a is already in the ZipFile\n"));
}

TEST(ZipWriteTest, Crc32MatchesZlib) {
  const std::string inputs[] = {"", "a", "123456789", RandomBytes(4096, 1), RandomBytes(1 << 20, 2)};
  for (const std::string& input : inputs) {
    const auto expected =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    EXPECT_EQ(Crc32(input), expected) << input.size();
    // Continued over two pieces.
    const size_t half = input.size() / 2;
    EXPECT_EQ(Crc32(std::string_view(input).substr(half), Crc32(std::string_view(input).substr(0, half))), expected);
  }
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);

  const ZipFile loaded = LoadBytes(Archive(kFiles));
  for (const DirectoryEntry& entry : loaded.GetDirectory()) {
    const std::string& data = loaded.GetDatas().at(entry.mName);
    EXPECT_EQ(entry.mCrc32, crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  }
}

TEST(ZipWriteTest, AnotherZipReaderAcceptsOurArchive) {
#ifdef LUMI_HAVE_POCO_ZIP
  std::istringstream in(Archive(kFiles));
  Poco::Zip::ZipArchive archive(in);
  ZipFile::DataMap read;
  for (auto it = archive.headerBegin(); it != archive.headerEnd(); ++it) {
    Poco::Zip::ZipInputStream entry(in, it->second);
    read[it->first] = std::string(std::istreambuf_iterator<char>(entry), {});
  }
  EXPECT_EQ(read, ZipFile::DataMap(kFiles.begin(), kFiles.end()));
#else
  GTEST_SKIP() << "Poco Zip is not installed";
#endif
}

// A stream that claims a size, and holds `available` bytes of it; or cannot tell its size.
class ClaimingBuffer : public std::streambuf {
public:
  ClaimingBuffer(int64_t claimed, size_t available) : mClaimed(claimed), mData(available, 'x') {
    setg(mData.data(), mData.data(), mData.data() + mData.size());
  }

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (dir == std::ios_base::end)
      return seekpos(pos_type(mClaimed + offset), which);
    if (dir == std::ios_base::cur)
      return seekpos(pos_type(mPosition + offset), which);
    return seekpos(pos_type(offset), which);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode) override {
    if (mClaimed < 0)
      return pos_type(off_type(-1));
    mPosition = off_type(position);
    const auto at = std::min<size_t>(static_cast<size_t>(mPosition), mData.size());
    setg(mData.data(), mData.data() + at, mData.data() + mData.size());
    return position;
  }

private:
  int64_t mClaimed;
  off_type mPosition = 0; // reads do not move it: only the seeks of AddFile matter
  std::string mData;
};

TEST(ZipWriteTest, RefusesWhatTheFormatCannotHold) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ZipFile archive;
  std::istringstream small("x");
  ASSERT_TRUE(archive.AddFile("kept", small));
  std::ostringstream before;
  archive.Write(before);

  struct Case {
    std::string name;
    int64_t claimed;
    size_t available;
    const char* warning;
  };
  const Case cases[] = {
      {std::string(65536, 'n'), 1, 1, "This file name is 65536 bytes long, a zip archive holds at most 65535"},
      {"huge", int64_t{1} << 32, 16, "This file huge is not added, 4294967296 bytes do not fit in a zip archive"},
      {"pipe", -1, 16, "This file pipe is not added, the size of its stream cannot be told"},
      {"short", 100, 10, "This file short is not added, its stream could not be read in full"},
  };
  std::vector<bool> added;
  for (const Case& c : cases) {
    ClaimingBuffer buffer(c.claimed, c.available);
    std::istream stream(&buffer);
    added.push_back(archive.AddFile(c.name, stream));
  }
  log.Finish();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(added[i]) << cases[i].warning;
    EXPECT_TRUE(log.Capture().Contains(cases[i].warning)) << cases[i].warning;
  }
  std::ostringstream after;
  archive.Write(after);
  EXPECT_EQ(after.str(), before.str());

  // The longest name the format holds still goes in, and comes back.
  std::istringstream longest("y");
  ASSERT_TRUE(archive.AddFile(std::string(65535, 'n'), longest));
  std::ostringstream out;
  archive.Write(out);
  EXPECT_EQ(LoadBytes(out.str()).GetDatas().at(std::string(65535, 'n')), "y");
}

TEST(ZipWriteTest, RefusesEntryAfter65535) {
  // Built by hand: 65535 empty stored entries named by their index.
  std::string locals;
  std::string central;
  for (uint32_t i = 0; i < 65535; ++i) {
    char name[5];
    std::snprintf(name, sizeof(name), "%04x", i);
    const auto offset = static_cast<uint32_t>(locals.size());
    std::string local(30, '\0');
    PutU32(local, 0, ZipFile::kLocalHeaderSignature);
    PutU16(local, 26, 4);
    locals += local + name;
    std::string record(46, '\0');
    PutU32(record, 0, ZipFile::kCentralHeaderSignature);
    PutU16(record, 28, 4);
    PutU32(record, 42, offset);
    central += record + name;
  }
  std::string end(22, '\0');
  PutU32(end, 0, ZipFile::kEndRecordSignature);
  PutU16(end, 8, 65535);
  PutU16(end, 10, 65535);
  PutU32(end, 12, static_cast<uint32_t>(central.size()));
  PutU32(end, 16, static_cast<uint32_t>(locals.size()));

  ZipFile archive = LoadBytes(locals + central + end);
  ASSERT_EQ(archive.GetDirectory().size(), 65535u);
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  std::istringstream more("z");
  const bool added = archive.AddFile("one more", more);
  log.Finish();
  EXPECT_FALSE(added);
  EXPECT_TRUE(log.Capture().Contains("This file one more is not added, a zip archive holds at most 65535 files"));
  EXPECT_EQ(archive.GetDirectory().size(), 65535u);
}

} // namespace
} // namespace zip
