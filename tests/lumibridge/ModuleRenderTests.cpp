#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Defs.h"
#include "tests/support/TempDir.h"
#include "tests/support/aaxhost/AaxTestHost.h"
#include "tests/support/vst3fixture/Vst3FixtureProbe.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstevents.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace Norvane::Test {
namespace {

// The module as a host loads it, finding the fixture bundle in its resource folder.
class ModuleRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", mData.Path().c_str(), 1);
    const std::string folder = mData.MakeDir("Norvane/Lumibridge/x86_64-linux");
    std::filesystem::copy(std::string(LUMI_VST3_FIXTURE_DIR) + "/Single/Lumiplug.vst3", folder + "/Lumiplug.vst3",
                          std::filesystem::copy_options::recursive);
    mProbeHandle = dlopen((folder + "/Lumiplug.vst3/Contents/x86_64-linux/Lumiplug.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(mProbeHandle, nullptr) << dlerror();
    mProbe = reinterpret_cast<FixtureProbeProc>(dlsym(mProbeHandle, "Vst3FixtureProbe"))();
    mModule = std::make_unique<AaxModule>(LUMIBRIDGE_MODULE);
    ASSERT_TRUE(mModule->Loaded()) << mModule->Error();
    mModule->startup(nullptr);
    ::testing::internal::CaptureStdout();
    mModule->registerPlugin(&mCollection);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(mCollection.Component(), nullptr);
  }
  void TearDown() override {
    mInstances.clear();
    if (mModule && mModule->Loaded())
      mModule->shutdown();
    mModule.reset();
    if (mProbeHandle)
      dlclose(mProbeHandle);
    unsetenv("XDG_DATA_HOME");
  }
  AaxInstance& NewInstance() {
    mInstances.push_back(
        std::make_unique<AaxInstance>(mModule->getClassFactory, *mCollection.Effect(), *mCollection.Component()));
    EXPECT_EQ(mInstances.back()->Initialize(), AAX_SUCCESS);
    return *mInstances.back();
  }

  TempDir mData;
  void* mProbeHandle = nullptr;
  FixtureProbe* mProbe = nullptr;
  std::unique_ptr<AaxModule> mModule;
  RecordingCollection mCollection;
  std::vector<std::unique_ptr<AaxInstance>> mInstances;
};

TEST_F(ModuleRenderTest, TheHostHearsThePluginAndItsNotes) {
  AaxInstance& instance = NewInstance();
  int32_t count = 0;
  instance.Parameters()->GetNumberOfParameters(&count);
  EXPECT_EQ(count, 1 + 6); // the master bypass and the fixture's published parameters

  instance.PrepareContext(512);
  for (std::size_t i = 0; i < 512; ++i) {
    instance.inputs[0][i] = 0.001f * static_cast<float>(i % 100);
    instance.inputs[1][i] = -0.002f * static_cast<float>(i % 50);
  }
  AAX_CMidiPacket note;
  note.mTimestamp = 100;
  note.mData[0] = 0x90;
  note.mData[1] = 57;
  note.mData[2] = 100;
  instance.midiNodes[Lumibridge::eAlgFieldID_MidiInputNode]->input = {note};
  RenderInstances(*mCollection.Component(), {&instance}, 512);

  for (std::size_t i = 0; i < 512; ++i) {
    ASSERT_EQ(instance.outputs[0][i], 2.0f * instance.inputs[0][i]) << i;
    ASSERT_EQ(instance.outputs[1][i], 2.0f * instance.inputs[1][i]) << i;
  }
  ASSERT_EQ(mProbe->eventCount, 1);
  EXPECT_EQ(mProbe->events[0].type, Steinberg::Vst::Event::kNoteOnEvent);
  EXPECT_EQ(mProbe->events[0].pitch, 57);
  EXPECT_EQ(mProbe->events[0].offset, 100);

  // Automating the master bypass moves the plug-in's own bypass, which then processes.
  EXPECT_EQ(instance.Parameters()->SetParameterNormalizedValue("MasterBypassID", 1.0), AAX_SUCCESS);
  const int32_t blocks = mProbe->processCalls;
  RenderInstances(*mCollection.Component(), {&instance}, 512);
  EXPECT_EQ(mProbe->processCalls, blocks + 2);
  bool bypassPoint = false;
  for (int32_t i = 0; i < mProbe->pointCount; ++i)
    bypassPoint |= mProbe->points[i].id == 5 && mProbe->points[i].value == 1.0;
  EXPECT_TRUE(bypassPoint);
}

TEST_F(ModuleRenderTest, TheProductChunkOfOneInstanceRestoresAnother) {
  mProbe->stateBytes = 300;
  AaxInstance& first = NewInstance();
  AaxInstance& second = NewInstance();
  std::vector<unsigned char> record;
  ASSERT_EQ(first.GetChunk(Lumibridge::cWrapper_ProductID, record), AAX_SUCCESS);
  EXPECT_EQ(record.size(), 360u);
  ASSERT_EQ(second.SetChunk(Lumibridge::cWrapper_ProductID, record), AAX_SUCCESS);
  EXPECT_EQ(mProbe->setStateBytes, 300);
  EXPECT_EQ(std::memcmp(mProbe->setStateData, record.data() + 60, 300), 0);

  std::vector<unsigned char> controls;
  first.Parameters()->UpdateParameterNormalizedValue("0", 0.7, AAX_eUpdateSource_Parameter);
  ASSERT_EQ(first.GetChunk(AAX_FourCC("elck"), controls), AAX_SUCCESS);
  ASSERT_EQ(second.SetChunk(AAX_FourCC("elck"), controls), AAX_SUCCESS);
  double value = 0.0;
  second.Parameters()->GetParameterNormalizedValue("0", &value);
  EXPECT_DOUBLE_EQ(value, 0.7);

  // The restored instance renders.
  const int32_t blocks = mProbe->processCalls;
  RenderInstances(*mCollection.Component(), {&second}, 64);
  EXPECT_EQ(mProbe->processCalls, blocks + 1);
}

} // namespace
} // namespace Norvane::Test
