#include "sndfile_wrapper/SndfileWrapper.h"

#include "sndfile_wrapper/SndfileLibrary.h"
#include "tests/lumicore/sample/SampleFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace Norvane {
namespace {

constexpr const char* kLogConf = "LogInRelease 1\naudio_engine debug\n";

size_t CountLines(const ::Norvane::Test::LogCapture& capture, const std::string& text) {
  const auto lines = capture.Lines();
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

size_t OpenDescriptorCount() {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

using SndfileWrapperTest = ::Norvane::Test::TempDirTest;

TEST_F(SndfileWrapperTest, ReadsFramesRateAndChannelsBackExactly) {
  struct Case {
    int channels;
    int64_t frames;
    int rate;
  };
  for (const Case& c : {Case{1, 48, 48000}, Case{2, 49, 48000}, Case{4, 1500, 44100}, Case{2, 1, 96000}}) {
    SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.frames << " frames");
    const std::string path = ::Norvane::Test::WriteFloatWav(mTemp / ("f" + std::to_string(c.channels) + ".wav"),
                                                            c.channels, c.frames, c.rate, c.channels);
    SndfileWrapper reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetInfo().frames, c.frames);
    EXPECT_EQ(reader.GetInfo().samplerate, c.rate);
    EXPECT_EQ(reader.GetInfo().channels, c.channels);

    std::vector<float> frames(static_cast<size_t>((c.frames + 10) * c.channels), -2.0f);
    EXPECT_EQ(reader.readf_float(frames.data(), c.frames + 10), c.frames);
    for (int64_t frame = 0; frame < c.frames; ++frame)
      for (int channel = 0; channel < c.channels; ++channel)
        ASSERT_EQ(frames[static_cast<size_t>(frame * c.channels + channel)],
                  ::Norvane::Test::FixtureValue(frame, channel, c.channels));
    EXPECT_EQ(reader.readf_float(frames.data(), 4), 0) << "the end of the file";
    reader.close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.readf_float(frames.data(), 4), 0) << "nothing open";
  }
}

TEST_F(SndfileWrapperTest, InstrumentChunkReadsBackAsWritten) {
  const SF_INSTRUMENT written = ::Norvane::Test::FixtureInstrument();
  const std::string with = ::Norvane::Test::WriteFloatWav(mTemp / "inst.wav", 1, 64, 48000, 0, &written);
  const std::string without = ::Norvane::Test::WriteFloatWav(mTemp / "plain.wav", 1, 64, 48000);

  SndfileWrapper reader;
  ASSERT_TRUE(reader.open(with.c_str()));
  SF_INSTRUMENT read;
  std::memset(&read, 0, sizeof(read));
  SndfileLibrary::Get().mCommand(reader.GetHandle(), 0x10D0, &read, 272);
  EXPECT_EQ(std::memcmp(&read, &written, 272), 0);
  EXPECT_EQ(read.loops[1].count, 3u);

  ASSERT_TRUE(reader.open(without.c_str()));
  SF_INSTRUMENT none;
  std::memset(&none, 0, sizeof(none));
  SndfileLibrary::Get().mCommand(reader.GetHandle(), 0x10D0, &none, 272);
  const SF_INSTRUMENT zero{};
  EXPECT_EQ(std::memcmp(&none, &zero, 272), 0) << "no chunk leaves the record zero";
}

TEST_F(SndfileWrapperTest, AFileThatIsNoSoundLogsOneErrorAndStaysClosed) {
  const std::string good = ::Norvane::Test::WriteFloatWav(mTemp / "good.wav", 1, 100, 48000);
  const std::string fifo = mTemp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> paths = {mTemp / "missing.wav",
                                          ::Norvane::Test::WriteRandomBytes(mTemp / "random.wav", 4096, 17),
                                          ::Norvane::Test::WriteRandomBytes(mTemp / "tiny.wav", 3, 5),
                                          mTemp.MakeDir("folder.wav"),
                                          fifo,
                                          "/dev/zero"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    SndfileWrapper reader;
    ASSERT_TRUE(reader.open(good.c_str())) << "a file open before the failure is closed by it";
    const size_t descriptors = OpenDescriptorCount();
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    EXPECT_FALSE(reader.open(path.c_str()));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), descriptors - 1);
    reader.close();
    reader.close();
    log.Finish();
    const auto lines = log.Capture().Lines();
    ASSERT_EQ(lines.size(), 1u) << "one error line, and a later close writes nothing";
    EXPECT_NE(lines[0].find("audio_engine"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("| error "), std::string::npos) << lines[0];
    const std::regex place(R"(\| SndfileWrapper\.h:\d+ \[open_impl\] libsndfile error: )");
    EXPECT_TRUE(std::regex_search(lines[0], place)) << lines[0];
  }
}

TEST_F(SndfileWrapperTest, EmptyPathOpensNothing) {
  const std::string good = ::Norvane::Test::WriteFloatWav(mTemp / "good.wav", 2, 100, 48000);
  SndfileWrapper reader;
  EXPECT_TRUE(reader.open(""));
  EXPECT_FALSE(reader.IsOpen());
  ASSERT_TRUE(reader.open(good.c_str()));
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_TRUE(reader.open(""));
  EXPECT_FALSE(reader.IsOpen()) << "the file before is closed";
  EXPECT_TRUE(log.Capture().Lines().empty());
}

TEST_F(SndfileWrapperTest, SecondOpenClosesTheFirstAndEachOpenIsLogged) {
  const std::string first = ::Norvane::Test::WriteFloatWav(mTemp / "first.wav", 1, 100, 48000);
  const std::string second = ::Norvane::Test::WriteFloatWav(mTemp / "second.wav", 2, 200, 44100);
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  const size_t descriptors = OpenDescriptorCount();
  {
    SndfileWrapper reader;
    ASSERT_TRUE(reader.open(first.c_str()));
    EXPECT_EQ(OpenDescriptorCount(), descriptors + 1);
    ASSERT_TRUE(reader.open(second.c_str()));
    EXPECT_EQ(OpenDescriptorCount(), descriptors + 1) << "the first file is closed";
    EXPECT_EQ(reader.GetInfo().frames, 200);
    EXPECT_EQ(reader.GetInfo().channels, 2);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "destruction closes the file";
  log.Finish();
  for (const std::string& path : {first, second}) {
    const std::string text = "libsndfile: Opened sample file " + path;
    EXPECT_EQ(CountLines(log.Capture(), text), 1u) << text;
    EXPECT_EQ(CountLines(log.Capture(), "| notice  | " + text), 1u);
  }
  EXPECT_EQ(CountLines(log.Capture(), "libsndfile error"), 0u);
}

TEST(SndfileLibrary, BindsTheEntryPointsThatTheLibraryExports) {
  SndfileLibrary& library = SndfileLibrary::Get();
  EXPECT_FALSE(library.GetLoadedFrom().empty());
  EXPECT_TRUE(library.mOpen && library.mClose && library.mReadfFloat && library.mSeek && library.mStrerror &&
              library.mWriteSync && library.mWritefFloat && library.mGetChunkIterator && library.mGetChunkSize &&
              library.mGetChunkData && library.mOpenVirtual && library.mCommand && library.mReadfShort &&
              library.mOpenFd);
  EXPECT_FALSE(library.mWcharOpen) << "a Windows-only entry point";
  SF_INFO info{};
  EXPECT_THROW(library.mWcharOpen(L"x.wav", SFM_READ, &info), std::bad_function_call);
}

} // namespace
} // namespace Norvane
