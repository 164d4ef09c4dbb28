// The engine frame through the loaded library: silence, panic, preset loading, the editor's
// meters and display packets, tool tips, output levels and the sample-path data parameters.
#include "tools/host/ParameterTable.h"
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ToolHost.h"
#include "tools/host/WavFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Norvane;
using Tools::ToolHost;

const std::string kData = std::string(LUMI_RUNTIME_DIR) + "/lumirender-data";
constexpr float kRate = 48000.f;
constexpr uint32_t kPanic = 2319, kPresetLoading = 2320, kGuiVisible = 2321, kVuLeft = 2329, kDisplay = 2385;
constexpr uint32_t kToolTipUpdate = 2386, kToolTipText = 2387, kCurrentSlot = 380, kFirstSamplePath = 319;

class LumicoreFrameTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    sLibrary = Tools::ProcessorLibrary::Open(std::string(LUMI_RUNTIME_DIR) + "/Lumicore.so", error).release();
    ASSERT_NE(sLibrary, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete sLibrary;
    sLibrary = nullptr;
  }

  // A host at 48 kHz with our parameter table (or the initial values), side-chain a steady sine.
  std::unique_ptr<ToolHost> MakeHost(bool withTable = true) {
    auto host = std::make_unique<ToolHost>(sLibrary->Factory());
    EXPECT_TRUE(host->SetUp(kRate));
    if (withTable)
      for (const auto& [name, value] : Tools::ReadParameterTable(kData + "/render-params.txt"))
        host->QueueParameter(*host->FindParameter(name), value);
    mSide.assign(host->GetBlockSize(), 0.f);
    mLeft.assign(host->GetBlockSize(), 0.f);
    mRight.assign(host->GetBlockSize(), 0.f);
    return host;
  }
  void Set(ToolHost& host, const std::string& name, float value) {
    const auto id = host.FindParameter(name);
    ASSERT_TRUE(id) << name;
    host.QueueParameter(*id, value);
  }
  // One block; returns its left channel.
  const std::vector<float>& Block(ToolHost& host) {
    for (float& s : mSide)
      s = 0.3f * std::sin(2.f * 3.14159265f * 300.f * static_cast<float>(mFrame++) / kRate);
    const float* inputs[2] = {mSide.data(), mSide.data()};
    EXPECT_TRUE(host.ProcessBlock(inputs, 2, mLeft.data(), mRight.data()));
    return mLeft;
  }
  std::vector<float> Render(ToolHost& host, uint32_t blocks) {
    std::vector<float> out;
    for (uint32_t b = 0; b < blocks; ++b) {
      const auto& block = Block(host);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  static bool Silent(const std::vector<float>& x) {
    for (float s : x)
      if (s != 0.f)
        return false;
    return true;
  }
  static double Rms(const std::vector<float>& x, size_t begin, size_t count) {
    double sum = 0;
    for (size_t i = begin; i < begin + count; ++i)
      sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
  }
  float Read(ToolHost& host, uint32_t id) {
    float value = -1.f;
    host.Processor().GetParameter(id, &value);
    return value;
  }

  static Tools::ProcessorLibrary* sLibrary;
  std::vector<float> mSide, mLeft, mRight;
  uint64_t mFrame = 0;
};
Tools::ProcessorLibrary* LumicoreFrameTest::sLibrary = nullptr;

TEST_F(LumicoreFrameTest, SilentWithoutSideChainOrNote) {
  auto host = MakeHost(false);
  EXPECT_TRUE(Silent(Render(*host, 200)));
}

TEST_F(LumicoreFrameTest, PanicSilencesExactlyTheBlocksBetween) {
  auto host = MakeHost();
  Set(*host, "OutputSelection", 0.f); // the dry carrier: sounding from its first block
  host->QueueMidi(0x90, 57, 100);
  Render(*host, 20);
  EXPECT_FALSE(Silent(Block(*host)));
  host->QueueParameter(kPanic, 1.f);
  for (int b = 0; b < 10; ++b)
    ASSERT_TRUE(Silent(Block(*host))) << b;
  host->QueueParameter(kPanic, 0.f);
  host->QueueMidi(0x90, 57, 100);
  EXPECT_FALSE(Silent(Block(*host)));
}

TEST_F(LumicoreFrameTest, PresetLoadingResetsTheCurrentSlot) {
  auto host = MakeHost();
  host->QueueParameter(kCurrentSlot, 5.f / 11.f);
  Block(*host);
  EXPECT_NEAR(Read(*host, kCurrentSlot), 5.f / 11.f, 1e-6f);
  host->QueueParameter(kPresetLoading, 1.f);
  Block(*host);
  EXPECT_EQ(Read(*host, kCurrentSlot), 0.f);
}

TEST_F(LumicoreFrameTest, DisplayPacketsAndMetersOnlyWhileTheEditorShowsALoadedPreset) {
  auto host = MakeHost();
  host->QueueMidi(0x90, 57, 100);
  auto packetsOver = [&](uint32_t blocks) {
    uint32_t count = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
      Block(*host);
      int32_t n = 0;
      const OutputDataPacket* packets = host->TakeDataPackets(n);
      for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(packets[i].mId, static_cast<int32_t>(kDisplay));
        EXPECT_EQ(packets[i].mSize, 8u);
        ++count;
      }
    }
    return count;
  };
  host->QueueParameter(kGuiVisible, 1.f);
  EXPECT_EQ(packetsOver(96), 0u) << "no preset load completed yet";
  EXPECT_EQ(Read(*host, kVuLeft), 0.f);
  host->QueueParameter(kPresetLoading, 1.f);
  EXPECT_EQ(packetsOver(96), 0u) << "while loading";
  host->QueueParameter(kPresetLoading, 0.f);
  host->QueueMidi(0x90, 57, 100); // the load reset the engine
  EXPECT_EQ(packetsOver(320), 10u);
  EXPECT_GT(Read(*host, kVuLeft), 0.001f) << "the meter follows the output";
  host->SetOffline(true);
  EXPECT_EQ(packetsOver(96), 0u) << "offline";
  host->SetOffline(false);
  host->QueueParameter(kGuiVisible, 0.f);
  Block(*host);
  const float held = Read(*host, kVuLeft);
  EXPECT_EQ(packetsOver(96), 0u) << "editor hidden";
  EXPECT_EQ(Read(*host, kVuLeft), held) << "the meter holds its last value";
}

TEST_F(LumicoreFrameTest, ToolTipComesAloneBeforeTheEnginesPackets) {
  auto host = MakeHost();
  host->QueueParameter(kGuiVisible, 1.f);
  host->QueueParameter(kPresetLoading, 1.f);
  Block(*host);
  host->QueueParameter(kPresetLoading, 0.f);
  for (int b = 0; b < 31; ++b) // the display packet is queued by the 32nd block
    Block(*host);
  host->QueueParameter(kToolTipUpdate, 5.f);
  Block(*host);
  int32_t count = 0;
  const OutputDataPacket* packets = host->TakeDataPackets(count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(packets[0].mId, static_cast<int32_t>(kToolTipText));
  EXPECT_EQ(packets[0].mSize, 256u);
  EXPECT_STREQ(static_cast<const char*>(packets[0].mData), "");
  packets = host->TakeDataPackets(count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(packets[0].mId, static_cast<int32_t>(kDisplay));

  host->QueueParameter(kToolTipUpdate, 2388.f);
  Block(*host);
  host->TakeDataPackets(count);
  EXPECT_EQ(count, 0);
}

// Output gains measured against a reference run of the same steady carrier.
TEST_F(LumicoreFrameTest, OutputLevelsFollowTheirSmoothersAndTheModWheel) {
  constexpr uint32_t kSettle = 100, kBlocks = 600;
  auto run = [&](const std::vector<std::pair<std::string, float>>& before,
                 const std::vector<std::pair<std::string, float>>& at) {
    mFrame = 0;
    auto host = MakeHost();
    Set(*host, "OutputSelection", 0.f);
    Set(*host, "MasterVolume", 1.f); // the table's own level would differ from the 1 ramped to below
    for (const auto& [name, value] : before)
      Set(*host, name, value);
    host->QueueMidi(0x90, 57, 100);
    std::vector<float> out = Render(*host, kSettle);
    for (const auto& [name, value] : at)
      Set(*host, name, value);
    const std::vector<float> rest = Render(*host, kBlocks);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  const std::vector<float> reference = run({}, {});
  const size_t start = static_cast<size_t>(kSettle) * 48;
  auto ratioAt = [&](const std::vector<float>& x, double seconds) {
    const size_t at = start + static_cast<size_t>(seconds * kRate) - 24;
    return Rms(x, at, 48) / Rms(reference, at, 48);
  };
  const double expected = 1e-3 + (1 - 1e-3) * (1 - std::exp(-5.0));

  const auto master = run({{"MasterVolume", 0.f}}, {{"MasterVolume", 1.f}});
  EXPECT_NEAR(Rms(master, start - 480, 480) / Rms(reference, start - 480, 480), 1e-3, 1e-4);
  EXPECT_NEAR(ratioAt(master, 0.1), expected, 0.003);

  const auto synth = run({{"Synth_Master_Volume", 0.f}}, {{"Synth_Master_Volume", 1.f}});
  EXPECT_NEAR(ratioAt(synth, 0.005), expected, 0.01);

  const auto wheel = run({{"Controls_Enable", 1.f}, {"Modulations_Dst27_Src7_Amount", 1.f}},
                         {{"VST3_CtrlModWheel", 0.25f}});
  EXPECT_NEAR(Rms(wheel, start + 24000, 4800) / Rms(reference, start + 24000, 4800), 0.25, 0.0025);
}

TEST_F(LumicoreFrameTest, SamplePathsLoadInTheBackgroundAndReadBack) {
  ::Norvane::Test::TempDir temp;
  Tools::AudioData audio;
  audio.mSampleRate = 48000;
  audio.mChannels.assign(1, std::vector<float>(4800, 0.1f));
  const std::string path = temp.Path() + "/slot.wav";
  Tools::WriteWavFile(path, audio);

  auto host = MakeHost();
  IProcessor_V9& processor = host->Processor();
  uint32_t size = static_cast<uint32_t>(path.size());
  ASSERT_TRUE(processor.SetParameterData(kFirstSamplePath, path.data(), &size));
  EXPECT_TRUE(processor.HasActivity());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (processor.HasActivity() && std::chrono::steady_clock::now() < deadline) {
    Block(*host);
    processor.ServiceResources();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(processor.HasActivity());
  char buffer[300] = {};
  size = sizeof(buffer);
  ASSERT_TRUE(processor.GetParameterData(kFirstSamplePath, buffer, &size));
  EXPECT_EQ(std::string(buffer, size), path);

  size = sizeof(buffer);
  EXPECT_FALSE(processor.GetParameterData(kFirstSamplePath + 1, buffer, &size)) << "an empty slot";
  EXPECT_EQ(size, 0u);

  const std::string tooLong(300, 'x');
  size = static_cast<uint32_t>(tooLong.size());
  EXPECT_FALSE(processor.SetParameterData(kFirstSamplePath + 2, tooLong.data(), &size));
  EXPECT_EQ(size, 256u);
  size = 4;
  EXPECT_FALSE(processor.SetParameterData(kFirstSamplePath - 1, "/a/b", &size));
  EXPECT_FALSE(processor.SetParameterData(kFirstSamplePath + 12, "/a/b", &size));
}

} // namespace
