#include "lumibridge/src/Lumibridge_Render.h"
#include "tests/lumibridge/InstanceTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MutexLockCounter.h"

namespace Norvane::Test {
namespace {

using RenderTest = InstanceTest;
constexpr float kStale = 9.0f;

// One instance's context over its own buffers; outputs start stale.
struct RenderBlock {
  explicit RenderBlock(Lumibridge::Lumibridge_Parameters* parameters, int32_t frames = 16) : block(frames) {
    data.mParameters = parameters;
    block.context.privateData = &data;
    block.context.bypassPort = &bypass;
    std::fill(block.outL.begin(), block.outL.end(), kStale);
    std::fill(block.outR.begin(), block.outR.end(), kStale);
  }
  std::vector<float> Silence() const { return std::vector<float>(block.outL.size(), 0.0f); }
  std::vector<float> Stale() const { return std::vector<float>(block.outL.size(), kStale); }
  AaxBlock block;
  Lumibridge::Lumibridge_PrivateData data{};
  int32_t bypass = 0;
};

void Render(std::vector<RenderBlock*> blocks) {
  std::vector<void*> contexts;
  for (RenderBlock* b : blocks)
    contexts.push_back(&b->block.context);
  Lumibridge::RenderAudio(contexts.data(), contexts.data() + contexts.size());
}

TEST_F(RenderTest, BypassCopiesThroughOrHandsTheBlockToThePlugin) {
  Make();
  struct Case {
    const char* name;
    int32_t layout;
    int32_t bypassIndex;
    bool nullInput1;
    bool processed;
    enum { In0, In1, Silent, Stale, None } out0, out1;
  };
  const Case cases[] = {
      {"stereo", 1, -1, false, false, Case::In0, Case::In1},
      {"stereo, no input 1", 1, -1, true, false, Case::In0, Case::Silent},
      {"mono to stereo", 2, -1, false, false, Case::In0, Case::In0},
      {"mono", 0, -1, false, false, Case::In0, Case::Stale},
      {"plug-in bypass", 1, 5, false, true, Case::None, Case::None},
  };
  for (const Case& c : cases) {
    auto stub = std::make_unique<StubHost>();
    StubHost& host = *stub;
    host.layout = c.layout;
    host.bypassIndex = c.bypassIndex;
    mParameters->mFakeHost = std::move(stub);
    RenderBlock b(mParameters.get());
    b.bypass = 1;
    if (c.nullInput1)
      b.block.inputs[1] = nullptr;
    Render({&b});
    EXPECT_EQ(host.processCalls, c.processed ? 1 : 0) << c.name;
    auto expect = [&](const std::vector<float>& out, decltype(c.out0) what) {
      switch (what) {
      case Case::In0: EXPECT_EQ(out, b.block.inL) << c.name; break;
      case Case::In1: EXPECT_EQ(out, b.block.inR) << c.name; break;
      case Case::Silent: EXPECT_EQ(out, b.Silence()) << c.name; break;
      case Case::Stale: EXPECT_EQ(out, b.Stale()) << c.name; break;
      case Case::None: break;
      }
    };
    expect(b.block.outL, c.out0);
    expect(b.block.outR, c.out1);
  }
}

TEST_F(RenderTest, CopyThroughInPlaceKeepsTheSamples) {
  Make();
  mParameters->mFakeHost = std::make_unique<StubHost>();
  RenderBlock b(mParameters.get());
  b.bypass = 1;
  b.block.outputs[0] = b.block.inputs[0];
  const std::vector<float> before = b.block.inL;
  Render({&b});
  EXPECT_EQ(b.block.inL, before);
}

TEST_F(RenderTest, InstancesThatCannotRunAreSilentAndNotProcessed) {
  Make();
  auto stub = std::make_unique<StubHost>();
  StubHost& host = *stub;
  mParameters->mFakeHost = std::move(stub);

  RenderBlock settingChunk(mParameters.get());
  mParameters->mSettingChunk = true;
  Render({&settingChunk});
  mParameters->mSettingChunk = false;
  EXPECT_EQ(settingChunk.block.outL, settingChunk.Silence());
  EXPECT_EQ(settingChunk.block.outR, settingChunk.Silence());

  RenderBlock nullOut0(mParameters.get());
  nullOut0.block.outputs[0] = nullptr;
  Render({&nullOut0});
  EXPECT_EQ(nullOut0.block.outR, nullOut0.Silence());

  RenderBlock nullPrivate(mParameters.get());
  nullPrivate.block.context.privateData = nullptr;
  Render({&nullPrivate});
  EXPECT_EQ(nullPrivate.block.outL, nullPrivate.Silence());

  RenderBlock nullParameters(nullptr);
  Render({&nullParameters});
  EXPECT_EQ(nullParameters.block.outL, nullParameters.Silence());
  EXPECT_EQ(host.processCalls, 0);

  mParameters->mFakeHost.reset();
  RenderBlock noHost(mParameters.get());
  Render({&noHost});
  EXPECT_EQ(noHost.block.outL, noHost.Silence());
  EXPECT_EQ(noHost.block.outR, noHost.Silence());
}

TEST_F(RenderTest, AnExceptionEndsTheCallWithSilenceAndOneLogLine) {
  ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\nprocess error\n");
  Make();
  std::vector<std::unique_ptr<RecordingParameters>> others;
  std::vector<StubHost*> hosts;
  std::vector<std::unique_ptr<RenderBlock>> blocks;
  for (int i = 0; i < 3; ++i) {
    others.push_back(std::make_unique<RecordingParameters>());
    auto stub = std::make_unique<StubHost>();
    stub->throwInProcess = i == 0;
    hosts.push_back(stub.get());
    others.back()->mFakeHost = std::move(stub);
    blocks.push_back(std::make_unique<RenderBlock>(others.back().get()));
  }
  Render({blocks[0].get(), blocks[1].get(), blocks[2].get()});
  EXPECT_EQ(hosts[0]->processCalls, 1);
  EXPECT_EQ(hosts[1]->processCalls, 0);
  EXPECT_EQ(hosts[2]->processCalls, 0);
  for (auto& b : blocks) {
    EXPECT_EQ(b->block.outL, b->Silence());
    EXPECT_EQ(b->block.outR, b->Silence());
  }
  int lines = 0;
  for (const auto& line : log.Capture().Lines())
    lines += line.find("Exception in Process - ") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(log.Capture().Contains("Exception in Process - plug-in failed"));

  // The next call starts afresh.
  hosts[0]->throwInProcess = false;
  Render({blocks[0].get(), blocks[1].get(), blocks[2].get()});
  EXPECT_EQ(hosts[2]->processCalls, 1);
}

TEST_F(RenderTest, FixtureProcessesTheBlock) {
  Prepare();
  Make();
  RenderBlock b(mParameters.get(), 300);
  Render({&b});
  for (std::size_t i = 0; i < b.block.inL.size(); ++i) {
    ASSERT_EQ(b.block.outL[i], 2.0f * b.block.inL[i]) << i;
    ASSERT_EQ(b.block.outR[i], 2.0f * b.block.inR[i]) << i;
  }
}

TEST_F(RenderTest, RenderWithMidiAndQueuedChangesAllocatesNothingAndTakesNoLock) {
  Prepare();
  Make();
  FakeMidiNode midi(AAX_eMIDINodeType_LocalInput);
  midi.input = {{5, 3, {0x90, 60, 100, 0}, false}, {7, 3, {0xB0, 7, 64, 0}, false},
                {300, 3, {0xE2, 0, 64, 0}, false}, {9, 2, {0xC0, 3, 0, 0}, false}};
  for (int32_t frames : {64, 512}) {
    RenderBlock b(mParameters.get(), frames);
    b.block.context.midiInputNode = &midi;
    Render({&b}); // the first block starts processing
    mParameters->UpdateParameterNormalizedValue("0", 0.3, AAX_eUpdateSource_Parameter);
    mParameters->UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Parameter);
    void* contexts[] = {&b.block.context};
    int64_t allocations = 0, lockCount = 0;
    {
      AllocationScope scope;
      MutexLockScope locks;
      Lumibridge::RenderAudio(contexts, contexts + 1);
      allocations = scope.Count();
      lockCount = locks.Count();
    }
    EXPECT_EQ(allocations, 0) << frames;
    EXPECT_EQ(lockCount, 0) << frames;
  }
}

} // namespace
} // namespace Norvane::Test
