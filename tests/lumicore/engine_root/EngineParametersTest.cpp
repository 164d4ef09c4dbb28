#include "processor/EngineParameters.h"

#include "processorsdk/ProcessorRecords.h"
#include "processorsdk/tools/OutputPacketManager.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

std::vector<dsp::ModuleParam> AllEngineParameters() {
  std::vector<dsp::ModuleParam> all = MakeFixedEngineParameters();
  for (dsp::ModuleParam& param : MakeChannelEngineParameters())
    all.push_back(std::move(param));
  for (dsp::ModuleParam& param : MakeLumicoreEngineParameters())
    all.push_back(std::move(param));
  return all;
}

TEST(EngineParametersTest, SeventyTwoDistinctNamesInIdOrder) {
  std::vector<dsp::ModuleParam> params = AllEngineParameters();
  ASSERT_EQ(params.size(), 72u);
  EXPECT_EQ(MakeFixedEngineParameters().size(), 17u);
  EXPECT_EQ(MakeChannelEngineParameters().size(), 48u);
  EXPECT_EQ(MakeLumicoreEngineParameters().size(), 7u);
  const std::pair<uint32_t, const char*> names[] = {
      {0, "VST3_PitchBend"},
      {1, "VST3_CtrlModWheel"},
      {2, "VST3_CtrlSustainOnOff"},
      {3, "VST3_CtrlAllNotesOff"},
      {4, "VST3_AfterTouch"},
      {5, "Panic"},
      {6, "PresetLoading"},
      {7, "GUI Visible"},
      {8, "Synth_Master_Volume"},
      {9, "MPE_Enabled"},
      {10, "MPE_PitchRange"},
      {11, "MPE_SlideMode"},
      {12, "MPE_GlobalBrightness"},
      {13, "MTS_HasMaster"},
      {14, "MTS_Retuning_Mode"},
      {15, "VU_LevelLeft"},
      {16, "VU_LevelRight"},
      {17, "MPE_PitchBend_0"},
      {32, "MPE_PitchBend_15"},
      {33, "MPE_Aftertouch_0"},
      {48, "MPE_Aftertouch_15"},
      {49, "MPE_Brightness_0"},
      {58, "MPE_Brightness_9"},
      {64, "MPE_Brightness_15"},
      {65, "OutputSelection"},
      {66, "MasterVolume"},
      {67, "Attack"},
      {68, "Release"},
      {69, "PolyphonyMode"},
      {70, "PitchBendRange"},
      {71, "LFO Feedback"},
  };
  for (const auto& [index, name] : names)
    EXPECT_EQ(params[index].GetName(), name) << index;
  std::set<std::string> distinct;
  for (auto& param : params)
    distinct.insert(param.GetName());
  EXPECT_EQ(distinct.size(), 72u);
}

TEST(EngineParametersTest, InitialValuesReadAsTheHostSeesThem) {
  std::vector<dsp::ModuleParam> params = AllEngineParameters();
  for (uint32_t i = 0; i < params.size(); ++i) {
    float expected = 0.f;
    if (i >= EngineParam::kMpePitchBend0 && i < EngineParam::kMpeAftertouch0)
      expected = 0.5f;
    if (i == EngineParam::kSynthMasterVolume)
      expected = 1.f;
    EXPECT_FLOAT_EQ(params[i].GetNormalized(), expected) << params[i].GetName();
  }
  // The plain starting values (the pitch bend starts a full bend down).
  const std::pair<uint32_t, float> plains[] = {
      {EngineParam::kPitchBend, -1.f},    {EngineParam::kSynthMasterVolume, 0.f}, {EngineParam::kMpePitchRange, 2.f},
      {EngineParam::kMpePitchBend0, 0.f}, {EngineParam::kMasterVolume, -60.f},    {EngineParam::kAttack, 0.002f},
      {EngineParam::kRelease, 0.002f},    {EngineParam::kPolyphonyMode, 0.f},     {EngineParam::kPitchBendRange, 1.f},
  };
  for (const auto& [index, plain] : plains)
    EXPECT_FLOAT_EQ(params[index].GetPlain(), plain) << params[index].GetName();
}

TEST(EngineParametersTest, NormalisedWritesGiveTheirPlainValues) {
  struct Case {
    uint32_t mIndex;
    float mNormalized;
    float mPlain;
  };
  const Case cases[] = {
      {EngineParam::kPitchBendRange, 1.f, 24.f},
      {EngineParam::kPitchBendRange, 0.f, 1.f},
      {EngineParam::kPolyphonyMode, 1.f, 12.f},
      {EngineParam::kPolyphonyMode, 0.f, 0.f},
      {EngineParam::kOutputSelection, 0.5f, 1.f},
      {EngineParam::kOutputSelection, 1.f, 2.f},
      {EngineParam::kPanic, 0.5f, 1.f},
      {EngineParam::kPanic, 0.49f, 0.f},
      {EngineParam::kMpeSlideMode, 1.f, 2.f},
      {EngineParam::kPitchBend, 0.5f, 0.f},
      {EngineParam::kPitchBend, 1.f, 1.f},
      {EngineParam::kMpePitchRange, 1.f, 96.f},
      {EngineParam::kMpePitchBend0 + 7, 0.f, -1.f},
      {EngineParam::kMasterVolume, 1.f, 0.f},
      {EngineParam::kMasterVolume, 0.f, -60.f},
      {EngineParam::kAttack, 1.f, 20.f},
      {EngineParam::kRelease, 0.f, 0.002f},
      {EngineParam::kModWheel, 0.3f, 0.3f},
      {EngineParam::kMpeBrightness0 + 15, 0.8f, 0.8f},
  };
  std::vector<dsp::ModuleParam> params = AllEngineParameters();
  for (const Case& c : cases) {
    dsp::ModuleParam& param = params[c.mIndex];
    param.SetNormalized(c.mNormalized);
    EXPECT_NEAR(param.GetPlain(), c.mPlain, std::fabs(c.mPlain) * 1e-5f + 1e-6f)
        << param.GetName() << " at " << c.mNormalized;
  }
  // The exponential level curves rise slowly from the bottom: a quarter of the travel stays
  // far below a quarter of the range in decibels.
  params[EngineParam::kMasterVolume].SetNormalized(0.5f);
  const float middle = params[EngineParam::kMasterVolume].GetPlain();
  EXPECT_GT(middle, -60.f);
  EXPECT_LT(middle, 0.f);
}

TEST(OutputPacketManagerTest, QueuesInOrderDropsWhenFullAndDrainsOnce) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\naudio_engine debug\n");
  OutputPacketManager<OutputDataPacket, 3> queue;
  uint32_t count = 99;
  EXPECT_EQ(queue.Drain(count), nullptr);
  EXPECT_EQ(count, 0u);
  static const char kBytes[4] = {1, 2, 3, 4};
  for (int32_t id = 0; id < 3; ++id)
    EXPECT_TRUE(queue.Push({id, 0, 4, kBytes}));
  EXPECT_FALSE(log.Capture().Contains("OutputPacketManager buffer full"));
  EXPECT_FALSE(queue.Push({7, 0, 4, kBytes}));
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("OutputPacketManager buffer full : processorsdk/tools/OutputPacketManager"));

  const OutputDataPacket* packets = queue.Drain(count);
  ASSERT_NE(packets, nullptr);
  ASSERT_EQ(count, 3u);
  for (int32_t id = 0; id < 3; ++id)
    EXPECT_EQ(packets[id].mId, id);
  EXPECT_EQ(queue.Drain(count), nullptr);
  EXPECT_EQ(count, 0u);
  // Room again after draining.
  EXPECT_TRUE(queue.Push({9, 0, 0, nullptr}));
  EXPECT_EQ(queue.Size(), 1u);
}

} // namespace
} // namespace Norvane::Processor
