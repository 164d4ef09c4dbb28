#include "engine/IAftertouchAndMPEManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace Norvane::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr int kGlideBlocks = 40; // 0.04 s of 48-frame blocks at 48 kHz

// The engine's side: records the matrix values the manager writes; a polyphonic-aftertouch
// message reaches the voices whose note the test recorded.
class FakeMPEEngine : public KeyboardMPEManager {
public:
  FakeMPEEngine() { SetSampleRate(kRate, kBlock); }

  void SetPressureGlobal(bool global) override { mPressureGlobalSetting = global; }
  void GetVoicesOfNote(uint8_t note, uint8_t, FixedList<uint32_t, 32>& voices) override {
    for (uint32_t v = 0; v < 32; ++v)
      if (mNoteOfVoice[v] == note)
        voices.PushBack(v);
  }
  void SetVoicePressure(uint32_t voice, float value) override { mVoicePressure[voice] = value; }
  void SetGlobalPressure(float value) override { mGlobalPressureValue = value; }
  void SetVoiceBrightness(uint32_t voice, float value) override { mVoiceBrightness[voice] = value; }

  void Blocks(int count, std::span<const uint32_t> active) {
    for (int i = 0; i < count; ++i)
      UpdateMPE(active);
  }
  std::vector<uint8_t> Voices(uint32_t channel) const {
    auto list = GetChannelVoices(channel);
    return {list.begin(), list.end()};
  }

  bool mPressureGlobalSetting = true;
  float mGlobalPressureValue = -1.f;
  float mVoicePressure[32] = {};
  float mVoiceBrightness[32] = {};
  int mNoteOfVoice[32] = {};
};

TEST(AftertouchAndMPETest, MPEVoiceTakesChannelPlusGlobalBendAtOnce) {
  FakeMPEEngine mpe;
  mpe.SetMPEEnabled(true);
  // Older values that a glide would start from.
  mpe.SetGlobalBend(5.f);
  mpe.SetChannelBend(3, 7.f);
  mpe.Blocks(3, {});

  MPEStartValues values;
  values.mGlobalBend = -1.f;
  values.mChannelBend = 2.f;
  EXPECT_TRUE(mpe.StartVoiceMPE(3, 5, false, values));
  EXPECT_EQ(mpe.GetPitchOffset(5), 1.f);
  const uint32_t active[] = {5};
  mpe.Blocks(kGlideBlocks, active);
  EXPECT_EQ(mpe.GetPitchOffset(5), 1.f);
}

TEST(AftertouchAndMPETest, MPEPressureAddsChannelAndGlobalClampedToOne) {
  FakeMPEEngine mpe;
  mpe.SetMPEEnabled(true);
  mpe.SetAftertouch(0.5f);
  mpe.Blocks(kGlideBlocks + 1, {});
  EXPECT_FALSE(mpe.IsPressureGlobal()); // channel aftertouch stays per voice under MPE

  MPEStartValues values;
  values.mGlobalPressure = 0.5f;
  values.mChannelPressure = 0.8f;
  mpe.StartVoiceMPE(3, 5, false, values);
  mpe.StartVoiceMPE(3, 6, false, values);
  EXPECT_EQ(mpe.mVoicePressure[5], 1.f);
  EXPECT_EQ(mpe.mVoicePressure[6], 1.f);
  mpe.SetChannelPressure(3, 0.2f);
  EXPECT_FLOAT_EQ(mpe.mVoicePressure[5], 0.7f);
  EXPECT_FLOAT_EQ(mpe.mVoicePressure[6], 0.7f);
}

TEST(AftertouchAndMPETest, MPEBrightnessAndChannelBendGlideOnTheirChannelOnly) {
  FakeMPEEngine mpe;
  mpe.SetMPEEnabled(true);
  mpe.StartVoiceMPE(3, 5, false, {});
  mpe.StartVoiceMPE(4, 6, false, {});
  const uint32_t active[] = {5, 6};
  mpe.SetChannelBend(3, 2.f);
  mpe.SetChannelBrightness(3, 0.6f);
  mpe.Blocks(kGlideBlocks / 2, active);
  EXPECT_NEAR(mpe.GetPitchOffset(5), 1.f, 1e-4);
  mpe.Blocks(kGlideBlocks / 2 + 1, active);
  EXPECT_EQ(mpe.GetPitchOffset(5), 2.f);
  EXPECT_EQ(mpe.GetPitchOffset(6), 0.f);
  EXPECT_EQ(mpe.mVoiceBrightness[5], 0.6f);
  mpe.SetGlobalBrightness(0.3f);
  EXPECT_FLOAT_EQ(mpe.mVoiceBrightness[5], 0.9f);
  EXPECT_FLOAT_EQ(mpe.mVoiceBrightness[6], 0.3f);
}

TEST(AftertouchAndMPETest, LegatoRestartOnAnotherChannelMovesTheVoice) {
  FakeMPEEngine mpe;
  mpe.SetMPEEnabled(true);
  mpe.StartVoiceMPE(3, 5, false, {});
  mpe.StartVoiceMPE(3, 9, false, {});
  EXPECT_FALSE(mpe.StartVoiceMPE(3, 5, false, {})); // listed once
  EXPECT_TRUE(mpe.StartVoiceMPE(7, 5, true, {}));
  EXPECT_THAT(mpe.Voices(3), ElementsAre(9));
  EXPECT_THAT(mpe.Voices(7), ElementsAre(5));
  mpe.RemoveVoiceFromChannel(5, 7);
  EXPECT_THAT(mpe.Voices(7), IsEmpty());
}

TEST(AftertouchAndMPETest, SwitchingMPEClearsListsAndOffsets) {
  for (bool from : {true, false}) {
    SCOPED_TRACE(from ? "on to off" : "off to on");
    FakeMPEEngine mpe;
    mpe.SetMPEEnabled(from);
    MPEStartValues values;
    values.mChannelBend = 2.f;
    mpe.SetGlobalBend(1.f);
    const uint32_t active[] = {4, 5};
    mpe.StartVoiceMPE(3, 5, false, values);
    mpe.StartVoiceMPE(2, 4, false, values);
    mpe.Blocks(kGlideBlocks + 1, active);
    ASSERT_NE(mpe.GetPitchOffset(5), 0.f);

    mpe.SetMPEEnabled(!from);
    for (uint32_t c = 0; c < 16; ++c)
      EXPECT_THAT(mpe.Voices(c), IsEmpty()) << c;
    for (uint32_t v = 0; v < 32; ++v)
      EXPECT_EQ(mpe.GetPitchOffset(v), 0.f) << v;
    EXPECT_EQ(mpe.IsMPEEnabled(), !from);
    EXPECT_FALSE(mpe.IsPressureGlobal()); // per voice since MPE was on; only aftertouch makes it global
  }
}

TEST(AftertouchAndMPETest, WithoutMPEThePitchWheelReachesEveryActiveVoiceIn40Milliseconds) {
  FakeMPEEngine mpe;
  const uint32_t active[] = {0, 3, 31};
  mpe.SetGlobalBend(2.f);
  mpe.Blocks(kGlideBlocks - 1, active);
  for (uint32_t v : active)
    EXPECT_LT(mpe.GetPitchOffset(v), 1.96f) << v; // still on its way
  mpe.Blocks(1, active);
  for (uint32_t v : active)
    EXPECT_NEAR(mpe.GetPitchOffset(v), 2.f, 1e-5) << v;
  mpe.Blocks(1, active);
  for (uint32_t v : active)
    EXPECT_EQ(mpe.GetPitchOffset(v), 2.f) << v;
  EXPECT_EQ(mpe.GetPitchOffset(1), 0.f); // not active
  // A small move takes as long as a large one.
  mpe.SetGlobalBend(2.5f);
  mpe.Blocks(kGlideBlocks / 2, active);
  EXPECT_NEAR(mpe.GetPitchOffset(0), 2.25f, 1e-4);
}

TEST(AftertouchAndMPETest, WithoutMPEChannelAndPolyphonicAftertouchSwitchThePressureSource) {
  FakeMPEEngine mpe;
  const uint32_t active[] = {2, 5};
  mpe.mNoteOfVoice[2] = 60;
  mpe.mNoteOfVoice[5] = 62;
  EXPECT_FALSE(mpe.StartVoiceMPE(0, 2, false, {}));

  mpe.SetAftertouch(0.5f);
  EXPECT_TRUE(mpe.mPressureGlobalSetting);
  mpe.Blocks(kGlideBlocks + 1, active);
  EXPECT_EQ(mpe.mGlobalPressureValue, 0.5f);

  mpe.HandlePolyAftertouch(60, 0, 127);
  EXPECT_FALSE(mpe.mPressureGlobalSetting);
  mpe.Blocks(kGlideBlocks / 2, active);
  EXPECT_NEAR(mpe.mVoicePressure[2], 0.5f, 1e-4);
  mpe.Blocks(kGlideBlocks / 2 + 1, active);
  EXPECT_NEAR(mpe.mVoicePressure[2], 1.f, 1e-6);
  EXPECT_EQ(mpe.mVoicePressure[5], 0.f);

  // A voice start clears its own pressure.
  mpe.StartVoiceMPE(0, 2, false, {});
  EXPECT_EQ(mpe.mVoicePressure[2], 0.f);
}

} // namespace
} // namespace Norvane::engine
