#include "tools/host/ParameterTable.h"
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ToolHost.h"
#include "tools/host/WavFile.h"
#include "tools/lumirender/Render.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace Norvane::Tools;

const std::string kTestProcessor = std::string(LUMI_TEST_PROCESSOR_DIR) + "/TestProcessorV9.so";
const std::string kNoExport = std::string(LUMI_TEST_PROCESSOR_DIR) + "/TestProcessorNoExport.so";

class LumirenderTest : public ::Norvane::Test::TempDirTest {
protected:
  std::string Wav(const std::string& name, uint32_t rate, size_t channels, size_t frames) {
    AudioData audio;
    audio.mSampleRate = rate;
    audio.mChannels.assign(channels, std::vector<float>(frames, 0.25f));
    const std::string path = mTemp.Path() + "/" + name;
    WriteWavFile(path, audio);
    return path;
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = mTemp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  int Run(std::vector<std::string> args) {
    mOut.str({});
    mErr.str({});
    return RunLumirender(args, mTemp.Path(), mOut, mErr);
  }
  std::ostringstream mOut, mErr;
};

TEST_F(LumirenderTest, RendersTheModulatorLengthPlusOneSecond) {
  const std::string wav = Wav("mod.wav", 48000, 1, 24000);
  const std::string out = mTemp.Path() + "/out.wav";
  ASSERT_EQ(Run({"--lib", kTestProcessor, "--modulator", wav, "--params", "", "--set", "Gain=0.5", "--out", out}), 0)
      << mErr.str();
  const AudioData result = ReadAudioFile(out);
  EXPECT_EQ(result.mSampleRate, 48000u);
  ASSERT_EQ(result.mChannels.size(), 2u);
  EXPECT_EQ(result.Frames(), 24000u + 48000u);
}

// The program itself, from a folder of its own: the default library, modulator and parameter
// table next to the executable, the WAV into the current folder. The default chord and a
// four-note chord over the default speech (peaking at -3 dBFS) keep below -1 dBFS, with no
// sample clipped and so no warning.
TEST_F(LumirenderTest, DefaultRendersKeepHeadroomOverTheDefaultSpeech) {
  const AudioData speech = ReadAudioFile(std::string(LUMI_RUNTIME_DIR) + "/lumirender-data/speech.wav");
  for (const std::string arguments : {"", " --notes 60,64,67,71"}) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + mTemp.Path() + "' && '" + std::string(LUMI_RUNTIME_DIR) + "/lumirender'" +
                                arguments + " > out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ::Norvane::Test::TempDir::Read(mTemp / "out.txt");
    const std::string printed = ::Norvane::Test::TempDir::Read(mTemp / "out.txt");
    EXPECT_EQ(printed.find("clipped"), std::string::npos) << printed;
    const AudioData result = ReadAudioFile(mTemp.Path() + "/lumirender.wav");
    ASSERT_EQ(result.mChannels.size(), 2u);
    EXPECT_EQ(result.mSampleRate, speech.mSampleRate);
    EXPECT_EQ(result.Frames(), speech.Frames() + speech.mSampleRate);
    double energy = 0;
    float peak = 0.f;
    for (const auto& channel : result.mChannels)
      for (float s : channel) {
        energy += static_cast<double>(s) * s;
        peak = std::max(peak, std::fabs(s));
      }
    EXPECT_GT(std::sqrt(energy / static_cast<double>(2 * result.Frames())), 1e-3);
    EXPECT_LT(20.0 * std::log10(peak), -1.0) << "peak " << peak;
  }
}

// At full master volume the four-note chord goes beyond full scale: the program still writes
// the file and warns with the count of clipped samples.
TEST_F(LumirenderTest, ClippingRenderWarnsWithItsCount) {
  const std::string command = "cd '" + mTemp.Path() + "' && '" + std::string(LUMI_RUNTIME_DIR) +
                              "/lumirender' --notes 60,64,67,71 --set MasterVolume=1 > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ::Norvane::Test::TempDir::Read(mTemp / "out.txt");
  const std::string printed = ::Norvane::Test::TempDir::Read(mTemp / "out.txt");
  const size_t at = printed.find("lumirender: warning: ");
  ASSERT_NE(at, std::string::npos) << printed;
  EXPECT_GT(std::stoul(printed.substr(at + 21)), 0u) << printed;
  EXPECT_NE(printed.find(" samples beyond full scale were clipped"), std::string::npos) << printed;
}

// Samples beyond full scale are clipped and counted (lumirender warns with the count).
TEST_F(LumirenderTest, ClippedSamplesAreCountedAndWarnedAbout) {
  AudioData loud;
  loud.mSampleRate = 48000;
  loud.mChannels = {{0.5f, 1.5f, -2.f, 1.f}, {-1.f, 0.f, 1.0001f, -0.25f}};
  const std::string path = mTemp.Path() + "/loud.wav";
  EXPECT_EQ(WriteWavFile(path, loud), 3u);
  const AudioData back = ReadAudioFile(path);
  EXPECT_NEAR(back.mChannels[0][1], 1.f, 1e-6);
  EXPECT_NEAR(back.mChannels[0][2], -1.f, 1e-6);
}

// --help is a request, not a mistake: the usage on standard output and success.
TEST_F(LumirenderTest, HelpGoesToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    EXPECT_EQ(Run({flag}), 0) << flag;
    EXPECT_EQ(mOut.str().rfind("usage: lumirender", 0), 0u) << mOut.str();
    EXPECT_EQ(mErr.str(), "");
  }
  EXPECT_EQ(Run({"--loud"}), 2);
  EXPECT_EQ(mOut.str(), "");
  EXPECT_NE(mErr.str().find("usage: lumirender"), std::string::npos) << mErr.str();
}

// A header that claims more frames than the file holds is refused before anything is sized
// from it: a 42-byte FLAC stream declaring 2^36 - 1 frames.
TEST_F(LumirenderTest, AudioHeaderClaimingMoreThanTheFileHoldsIsRefused) {
  std::string flac = "fLaC";
  flac += std::string("\x80\x00\x00\x22", 4); // the last metadata block: stream info, 34 bytes
  flac += std::string("\x10\x00\x10\x00", 4); // block sizes 4096
  flac += std::string(6, '\0');                // frame sizes unknown
  // 48000 Hz (20 bits), 1 channel, 16 bits, 2^36 - 1 frames (36 bits).
  const uint64_t packed = (uint64_t{48000} << 44) | (uint64_t{15} << 36) | ((uint64_t{1} << 36) - 1);
  for (int shift = 56; shift >= 0; shift -= 8)
    flac += static_cast<char>((packed >> shift) & 0xff);
  flac += std::string(16, '\0'); // no checksum
  const std::string path = File("huge.flac", flac);
  try {
    ReadAudioFile(path);
    ADD_FAILURE() << "the file was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("holds 0 of the 68719476735 frames its header claims"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Run({"--lib", kTestProcessor, "--modulator", path, "--params", ""}), 1);
  EXPECT_NE(mErr.str().find("huge.flac"), std::string::npos) << mErr.str();
}

TEST_F(LumirenderTest, BadInputEndsWithAMessageAndAFailureStatus) {
  const std::string mono = Wav("mono.wav", 48000, 1, 4800);
  const std::string out = mTemp.Path() + "/out.wav";
  const std::string truncatedMidi = File("cut.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x10\0\x90", 24));
  const std::string table = File("bad-table.txt", "Gain = 0.5\nNoSuchParameter = 0.1\n");
  const struct {
    const char* mCase;
    std::vector<std::string> mArgs;
    int mStatus;
    const char* mText;
  } cases[] = {
      {"missing modulator", {"--lib", kTestProcessor, "--modulator", mTemp.Path() + "/none.wav"}, 1, "none.wav"},
      {"rate too low", {"--lib", kTestProcessor, "--modulator", Wav("low.wav", 22050, 1, 100)}, 1, "22050"},
      {"three channels", {"--lib", kTestProcessor, "--modulator", Wav("three.wav", 48000, 3, 100)}, 1, "3 channels"},
      {"truncated MIDI", {"--lib", kTestProcessor, "--modulator", mono, "--midi", truncatedMidi}, 1, "truncated"},
      {"unknown parameter", {"--lib", kTestProcessor, "--modulator", mono, "--params", table}, 1, "NoSuchParameter"},
      {"value out of range", {"--lib", kTestProcessor, "--modulator", mono, "--set", "Gain=1.5"}, 1, "Gain=1.5"},
      {"no export", {"--lib", kNoExport, "--modulator", mono}, 1, "GetProcessorFactory"},
      {"relative library", {"--lib", "Lumicore.so", "--modulator", mono}, 2, "absolute"},
      {"default library missing", {"--modulator", mono}, 1, "Lumicore.so"},
      {"bad notes", {"--notes", "60,x"}, 2, "--notes"},
      {"unknown option", {"--loud"}, 2, "--loud"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.mArgs;
    args.insert(args.end(), {"--out", out});
    if (std::find(args.begin(), args.end(), "--params") == args.end())
      args.insert(args.end(), {"--params", ""});
    EXPECT_EQ(Run(args), c.mStatus) << c.mCase << ": " << mErr.str();
    EXPECT_NE(mErr.str().find(c.mText), std::string::npos) << c.mCase << ": " << mErr.str();
  }
}

TEST(ParameterTable, ReadsNamesWithSpacesAndRejectsMalformedLines) {
  const auto table = ParseParameterTable("# comment\nEnvFollower_Input Gain = 0.25  # trailing\n\nGUI Visible=1\n", "t");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].first, "EnvFollower_Input Gain");
  EXPECT_FLOAT_EQ(table[0].second, 0.25f);
  EXPECT_EQ(table[1].first, "GUI Visible");
  for (const char* bad : {"NoValue\n", "= 0.5\n", "Gain = high\n", "Gain = 0.5x\n", "Gain = nan\n", "Gain = -0.1\n"})
    EXPECT_THROW(ParseParameterTable(bad, "t"), std::runtime_error) << bad;
}

TEST(ToolHost, DrivesAProcessorInItsOwnBlocks) {
  std::string error;
  auto library = ProcessorLibrary::Open(kTestProcessor, error);
  ASSERT_TRUE(library) << error;
  ToolHost host(library->Factory());
  EXPECT_EQ(host.FindParameter("Mix"), 2u);
  EXPECT_FALSE(host.FindParameter("Volume"));
  ASSERT_TRUE(host.SetUp(48000.f));
  EXPECT_EQ(host.GetBlockSize(), 44u);
  std::vector<float> left(44), right(44);
  EXPECT_TRUE(host.ProcessBlock(nullptr, 0, left.data(), right.data()));
}

} // namespace
