#include "basictools/Resources.h"
#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Defs.h"
#include "lumibridge/src/Lumibridge_Parameters.h"
#include "lumibridge/src/Lumibridge_Render.h"
#include "platform/os/KnownFolders.h"
#include "tests/lumibridge/StubHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Norvane::Test {
namespace {

class ChunkRenderTest : public testing::Test {
protected:
  void SetUp() override {
    mSavedResources = Resources::GetInstance()->GetResourcesFolder();
    Resources::GetInstance()->SetResourcesFolder(mTemp.MakeDir("res"));
    Platform::SetKnownFolderOverride(Platform::KnownFolder::UserProfile, mTemp.MakeDir("home"));
    Platform::SetCommonProgramFilesFoldersOverride(std::vector<std::string>{mTemp.MakeDir("pf")});
  }
  void TearDown() override {
    Resources::GetInstance()->SetResourcesFolder(mSavedResources);
    Platform::SetKnownFolderOverride(Platform::KnownFolder::UserProfile, std::nullopt);
    Platform::SetCommonProgramFilesFoldersOverride(std::nullopt);
  }
  TempDir mTemp;
  std::string mSavedResources;
};

TEST_F(ChunkRenderTest, SetChunkWaitsForTheBlockInProgressAndKeepsNewBlocksAway) {
  Lumibridge::Lumibridge_Parameters parameters;
  auto owned = std::make_unique<StubHost>();
  StubHost& host = *owned;
  host.holdProcess.store(true);
  parameters.mFakeHost = std::move(owned);

  std::vector<float> out(32, 1.0f), in(32, 0.5f);
  float* outputs[2] = {out.data(), nullptr};
  float* inputs[2] = {in.data(), nullptr};
  int32_t frames = 32, bypass = 0;
  Lumibridge::Lumibridge_PrivateData data{&parameters};
  Lumibridge::Lumibridge_AlgContext context{};
  context.audioIn = inputs;
  context.audioOut = outputs;
  context.bufferLength = &frames;
  context.bypassPort = &bypass;
  context.privateData = &data;
  void* contexts[] = {&context};

  std::thread render([&] { Lumibridge::RenderAudio(contexts, contexts + 1); });
  while (host.processCalls.load() == 0)
    std::this_thread::yield();

  std::vector<unsigned char> record(60, 0);
  reinterpret_cast<AAX_SPlugInChunk*>(record.data())->fSize = 60;
  std::atomic<bool> setDone{false};
  std::thread restore([&] {
    parameters.SetChunk(Lumibridge::cWrapper_ProductID, reinterpret_cast<const AAX_SPlugInChunk*>(record.data()));
    setDone.store(true);
  });
  // The state waits for the running block; a block that comes now is skipped.
  while (!parameters.mSettingChunk.load())
    std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(setDone.load());
  Lumibridge::RenderAudio(contexts, contexts + 1); // would hold here if it were not skipped
  EXPECT_EQ(out, std::vector<float>(32, 0.0f));
  EXPECT_FALSE(setDone.load());
  host.holdProcess.store(false);
  render.join();
  restore.join();
  EXPECT_TRUE(host.setStateAfterProcess);
  EXPECT_FALSE(parameters.mSettingChunk.load());

  Lumibridge::RenderAudio(contexts, contexts + 1);
  EXPECT_EQ(host.processCalls.load(), 2);
}

} // namespace
} // namespace Norvane::Test
