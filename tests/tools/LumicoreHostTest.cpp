// The DSP library as a host sees it: loaded from disk, described, named and driven through the
// processor interface only.
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ParameterTable.h"
#include "tools/host/ToolHost.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Norvane;
using Norvane::Tools::ProcessorLibrary;

const std::string kLibrary = std::string(LUMI_RUNTIME_DIR) + "/Lumicore.so";

class LumicoreHostTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    sLibrary = ProcessorLibrary::Open(kLibrary, error).release();
    ASSERT_NE(sLibrary, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete sLibrary;
    sLibrary = nullptr;
  }
  static ProcessorLibrary* sLibrary;
};
ProcessorLibrary* LumicoreHostTest::sLibrary = nullptr;

struct Handler : IProcessorHandler {
  void Log(const char* text, int32_t) override { mLines.emplace_back(text); }
  void DumpData(const void*, uint64_t) override {}
  std::vector<std::string> mLines;
};

TEST_F(LumicoreHostTest, FactoryAndDescription) {
  IProcessorFactory& factory = sLibrary->Factory();
  EXPECT_EQ(factory.GetVersion(), 9);
  EXPECT_STREQ(factory.mVersion, "1.6.5.6366");
  EXPECT_STREQ(factory.mVendor, "Norvane");
  EXPECT_STREQ(factory.mProduct, "Lumitone");

  std::unique_ptr<IProcessor> processor(factory.CreateProcessor());
  ASSERT_NE(processor, nullptr);
  ASSERT_NE(dynamic_cast<IProcessor_V4*>(processor.get()), nullptr);
  auto* v9 = dynamic_cast<IProcessor_V9*>(processor.get());
  ASSERT_NE(v9, nullptr);
  Handler handler;
  ASSERT_TRUE(v9->Initialize(&handler, nullptr, 0));
  const Info_V6& info = *v9->GetInfoRecord();
  EXPECT_EQ(info.mParameterNumber, 2388u);
  EXPECT_EQ(info.mNbOutputChannels, 2u);
  EXPECT_EQ(info.mNbInputChannels, 0u);
  EXPECT_EQ(info.mNbAuxOutputChannels, 3u);
  EXPECT_EQ(info.mBlockSize, 44u);
  EXPECT_EQ(info.mVersion, 9u);
  EXPECT_EQ(info.mNbAuxInputChannels, 2u);
  EXPECT_EQ(info.mNbMidiInputPorts, 1u);
  EXPECT_EQ(info.mNbMidiOutputPorts, 0u);
  EXPECT_EQ(info.mMinSampleRate, 44100.f);
  EXPECT_EQ(info.mMaxSampleRate, 384000.f);

  // Every id described, names unique and short enough; the tool-tip text the only data id.
  std::set<std::string> names;
  std::vector<uint32_t> dataIds;
  for (uint32_t index = 0; index < 2388; ++index) {
    ProcessorParamInfo param{};
    uint32_t id = 9999;
    ASSERT_TRUE(v9->GetParameterInfoByIndex(index, &id, &param)) << index;
    EXPECT_EQ(id, index);
    const std::string name(param.mName);
    EXPECT_FALSE(name.empty()) << index;
    EXPECT_LE(name.size(), 255u) << index;
    EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    if (param.mDataSize != 0)
      dataIds.push_back(index);
  }
  EXPECT_EQ(dataIds, std::vector<uint32_t>{2387});
  ProcessorParamInfo param{};
  uint32_t id = 0;
  EXPECT_FALSE(v9->GetParameterInfoByIndex(2388, &id, &param));
  EXPECT_TRUE(handler.mLines.empty()) << handler.mLines.front();
}

TEST_F(LumicoreHostTest, BlockSizeLatencyAndSilenceBeforeSetUp) {
  std::unique_ptr<IProcessor> processor(sLibrary->Factory().CreateProcessor());
  auto* v9 = dynamic_cast<IProcessor_V9*>(processor.get());
  ASSERT_NE(v9, nullptr);
  ASSERT_TRUE(v9->Initialize(nullptr, nullptr, 0));
  const struct {
    float mRate;
    uint32_t mBlock;
  } cases[] = {{22050.f, 44}, {44100.f, 44}, {48000.f, 48}, {96000.f, 96}, {192000.f, 192}, {500000.f, 384}};
  for (const auto& c : cases) {
    const uint32_t block = v9->GetBlockSize(c.mRate);
    EXPECT_EQ(block, c.mBlock) << c.mRate;
    v9->mInfo->mBlockSize = block; // what a host writes back at set-up
    EXPECT_EQ(v9->GetLatency(), block) << c.mRate;
  }

  std::vector<float> left(48, 3.f), right(48, 3.f), aux(48, 3.f);
  float* outputs[2] = {left.data(), right.data()};
  float* auxOutputs[1] = {aux.data()};
  NorvaneProcessData data{};
  data.mOutputs = outputs;
  data.mNbOutputs = 2;
  data.mAuxOutputs = auxOutputs;
  data.mNbAuxOutputs = 1;
  data.mNbFrames = 48;
  EXPECT_TRUE(v9->Process(&data));
  for (size_t i = 0; i < 48; ++i)
    ASSERT_TRUE(left[i] == 0.f && right[i] == 0.f && aux[i] == 0.f) << i;
}

// MIDI bursts and automation every block, at three rates: after set-up nothing allocates, in
// the loaded library included (the counter replaces the process's operator new).
TEST_F(LumicoreHostTest, BlocksAllocateNothingAfterSetUp) {
  const auto table = Tools::ReadParameterTable(std::string(LUMI_RUNTIME_DIR) + "/lumirender-data/render-params.txt");
  for (float rate : {44100.f, 48000.f, 96000.f}) {
    Tools::ToolHost host(sLibrary->Factory());
    ASSERT_TRUE(host.SetUp(rate));
    for (const auto& [name, value] : table)
      host.QueueParameter(*host.FindParameter(name), value);
    const std::vector<std::string> automated = {"MasterVolume", "VST3_CtrlModWheel", "PolyphonyMode",
                                                "VST3_AfterTouch", "FX1_ModuleType", "FX_Enable"};
    std::vector<uint32_t> ids;
    for (const auto& name : automated) {
      const auto id = host.FindParameter(name);
      ASSERT_TRUE(id) << name;
      ids.push_back(*id);
    }
    const uint32_t block = host.GetBlockSize();
    std::vector<float> side(block), left(block), right(block);
    const float* inputs[2] = {side.data(), side.data()};
    ASSERT_TRUE(host.ProcessBlock(inputs, 2, left.data(), right.data()));
    const uint32_t blocks = static_cast<uint32_t>(rate * 0.5f) / block;
    ::Norvane::Test::AllocationScope scope;
    for (uint32_t b = 0; b < blocks; ++b) {
      for (uint32_t i = 0; i < block; ++i)
        side[i] = 0.3f * std::sin(0.05f * static_cast<float>(b * block + i));
      if (b % 16 == 0)
        for (uint8_t n = 0; n < 40; ++n)
          host.QueueMidi(b % 32 == 0 ? 0x90 : 0x80, static_cast<uint8_t>(30 + n), 100);
      host.QueueMidi(0xA0, 40, static_cast<uint8_t>(b % 128));
      host.QueueParameter(ids[b % ids.size()], static_cast<float>(b % 7) / 6.f);
      ASSERT_TRUE(host.ProcessBlock(inputs, 2, left.data(), right.data()));
      for (uint32_t i = 0; i < block; ++i)
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << b;
    }
    EXPECT_EQ(scope.Count(), 0u) << rate;
  }
}

TEST(LumicoreLibrary, ExportsOnlyTheFactory) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("nm -D --defined-only " + kLibrary).c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> symbols;
  char line[512];
  while (fgets(line, sizeof(line), pipe.get())) {
    std::string text(line);
    const auto space = text.find_last_of(' ');
    std::string symbol = text.substr(space + 1);
    symbol.erase(symbol.find_last_not_of("\r\n") + 1);
    const char kind = space >= 2 ? text[space - 1] : '?';
    if (kind == 'T' || kind == 'D' || kind == 'B' || kind == 'W' || kind == 'V' || kind == 'R')
      symbols.push_back(symbol);
  }
  EXPECT_EQ(symbols, std::vector<std::string>{"GetProcessorFactory"});
}

} // namespace
