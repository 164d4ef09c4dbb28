// The channel's input stages measured on signals: gain, DC removal, the carrier's rails, the
// overload reading, the level's jump after a reset and its glide otherwise, the analyzer's
// high-pass, and a peak search that never reads past the block.

#include "processor/Preamps.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::Sine;
using ::Norvane::Test::ToneMeter;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// A one-input stage run block by block; every output sample is kept.
class StageRig {
public:
  explicit StageRig(dsp::Module& stage, float sampleRate = kRate, uint32_t block = kBlock)
      : mStage(stage), mRate(sampleRate), mBlock(block), mIn(1, block), mOut(1, block),
        mContext(MakeContext(mIn.Pointers(), 1, mOut.Pointers(), 1, block)) {}

  void Run(double seconds, const std::function<float(uint64_t)>& signal) {
    const auto blocks = static_cast<uint64_t>(seconds * mRate) / mBlock;
    for (uint64_t b = 0; b < blocks; ++b) {
      for (uint32_t i = 0; i < mBlock; ++i)
        mIn[0][i] = signal(mTime + i);
      dsp::RunChild(mStage, mContext);
      mRecorded.insert(mRecorded.end(), mOut[0], mOut[0] + mBlock);
      mTime += mBlock;
    }
  }
  // The amplitude of a tone in the recorded samples [from, from + length) (seconds).
  double Amplitude(double frequency, double from, double length) const {
    ToneMeter meter(frequency, mRate);
    const auto first = static_cast<uint64_t>(from * mRate);
    const auto count = static_cast<uint64_t>(length * mRate);
    for (uint64_t t = first; t < first + count; ++t)
      meter.Add(mRecorded[t], t);
    return meter.Amplitude();
  }
  double Peak(size_t from) const {
    double peak = 0.0;
    for (size_t i = from; i < mRecorded.size(); ++i)
      peak = std::max(peak, std::fabs(double(mRecorded[i])));
    return peak;
  }

  dsp::Module& mStage;
  float mRate;
  uint32_t mBlock;
  ChannelSet mIn, mOut;
  dsp::ProcessContext mContext;
  std::vector<float> mRecorded;
  uint64_t mTime = 0;
};

auto Tone(double frequency, double amplitude = 1.0) {
  return [=](uint64_t t) { return Sine(frequency, kRate, t, amplitude); };
}

TEST(Preamp, FullLevelGainAndOverload) {
  ::Norvane::Test::DenormalFlushScope flush;
  Preamp preamp;
  EXPECT_EQ(preamp.FindParam(PreampBase::kLevel)->GetPlain(), -75.f);
  preamp.SetParameterPlain(PreampBase::kLevel, 0.f);
  preamp.Prepare(kRate, kBlock);
  StageRig rig(preamp);
  rig.Run(0.5, Tone(1000.0));
  EXPECT_NEAR(rig.Amplitude(1000.0, 0.4, 0.1), 2.8 * 17.529, 49.08 * 0.005);
  EXPECT_EQ(preamp.GetOverload(), 1.f);
}

TEST(Preamp, OverloadReadingDecaysAtTheLowestLevel) {
  ::Norvane::Test::DenormalFlushScope flush;
  Preamp preamp;
  preamp.SetParameterPlain(PreampBase::kLevel, 0.f);
  preamp.Prepare(kRate, kBlock);
  StageRig rig(preamp);
  rig.Run(0.2, Tone(1000.0));
  ASSERT_EQ(preamp.GetOverload(), 1.f);
  preamp.SetParameterPlain(PreampBase::kLevel, -75.f);
  rig.Run(1.0, Tone(1000.0));
  EXPECT_LT(rig.Peak(rig.mRecorded.size() - kBlock), 0.01);
  EXPECT_EQ(preamp.GetOverload(), 0.f);
}

TEST(Preamps, DirectCurrentDecaysAtBothOutputs) {
  ::Norvane::Test::DenormalFlushScope flush;
  Preamp program;
  CarrierPreamp carrier;
  for (PreampBase* preamp : {static_cast<PreampBase*>(&program), static_cast<PreampBase*>(&carrier)}) {
    preamp->SetParameterPlain(PreampBase::kLevel, 0.f);
    preamp->Prepare(kRate, kBlock);
    StageRig rig(*preamp);
    rig.Run(3.0, [](uint64_t) { return 0.1f; });
    EXPECT_GT(rig.Peak(0), 0.1) << preamp->mName << ": the step passes first";
    EXPECT_LT(rig.Peak(rig.mRecorded.size() - kBlock), 1e-4) << preamp->mName;
  }
}

TEST(CarrierPreamp, RailsLimitTheOutputAndLightTheMeter) {
  ::Norvane::Test::DenormalFlushScope flush;
  CarrierPreamp preamp;
  EXPECT_EQ(preamp.mName, "CarrierPreamp");
  preamp.SetParameterPlain(PreampBase::kLevel, 0.f);
  preamp.Prepare(kRate, kBlock);
  StageRig rig(preamp);
  rig.Run(0.5, Tone(1000.0, 2.0));
  const size_t from = rig.mRecorded.size() / 2;
  float lowest = 0.f, highest = 0.f;
  for (size_t i = from; i < rig.mRecorded.size(); ++i) {
    lowest = std::min(lowest, rig.mRecorded[i]);
    highest = std::max(highest, rig.mRecorded[i]);
  }
  EXPECT_EQ(highest, 13.5f);
  EXPECT_EQ(lowest, -13.5f);
  EXPECT_EQ(preamp.GetOverload(), 1.f);
  // Below the rails it is an inverting gain of 10 x 2.8.
  preamp.SetParameterPlain(PreampBase::kLevel, -40.f);
  preamp.Reset(true);
  StageRig quiet(preamp);
  quiet.Run(0.5, Tone(1000.0));
  EXPECT_NEAR(quiet.Amplitude(1000.0, 0.4, 0.1), 28.0 * 0.01, 0.28 * 0.01);
}

TEST(Preamps, LevelJumpsAfterAResetAndGlidesOtherwise) {
  ::Norvane::Test::DenormalFlushScope flush;
  Preamp preamp;
  preamp.SetParameterPlain(PreampBase::kLevel, -20.f);
  preamp.Prepare(kRate, kBlock);
  StageRig rig(preamp);
  rig.Run(0.3, Tone(1000.0));
  const double quiet = rig.Amplitude(1000.0, 0.001, 0.001);
  EXPECT_NEAR(quiet, 4.908, 4.908 * 0.01) << "at -20 dB from the first block";

  // A change glides: all but e^-5 of the way after 0.1 s, not before.
  preamp.SetParameterPlain(PreampBase::kLevel, 0.f);
  const double t0 = 0.3;
  rig.Run(0.3, Tone(1000.0));
  const double loud = 49.08;
  auto remaining = [&](double at) { return (loud - rig.Amplitude(1000.0, t0 + at - 0.0005, 0.001)) / (loud - quiet); };
  EXPECT_GT(remaining(0.005), 0.7);
  EXPECT_GT(remaining(0.09), std::exp(-5.0));
  EXPECT_LT(remaining(0.11), std::exp(-5.0));
  EXPECT_NEAR(remaining(0.1), std::exp(-5.0), 0.0025);

  // After a reset the new level applies at once.
  preamp.SetParameterPlain(PreampBase::kLevel, -20.f);
  preamp.Reset(false);
  StageRig afterReset(preamp);
  afterReset.Run(0.01, Tone(1000.0));
  EXPECT_NEAR(afterReset.Amplitude(1000.0, 0.001, 0.001), 4.908, 4.908 * 0.01);
}

TEST(Preamps, LevelModulationInput) {
  ::Norvane::Test::DenormalFlushScope flush;
  Preamp preamp;
  ModulationBuffer modulation(kBlock, 1.f); // normalised 0 + 1: 0 dB
  ChannelSet in(1, kBlock), out(1, kBlock);
  float* inputs[2] = {in[0], modulation.Data()};
  auto context = MakeContext(inputs, 2, out.Pointers(), 1, kBlock);
  preamp.Prepare(kRate, kBlock);
  ToneMeter meter(1000.0, kRate);
  for (uint64_t b = 0; b < 100; ++b) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = Sine(1000.0, kRate, b * kBlock + i);
    dsp::RunChild(preamp, context);
    if (b >= 90)
      for (uint32_t i = 0; i < kBlock; ++i)
        meter.Add(out[0][i], b * kBlock + i);
  }
  EXPECT_NEAR(meter.Amplitude(), 49.08, 0.5);
}

TEST(PreampAnalyzer, HighPassBelowTheVoiceBand) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr float kRate441 = 44100.f;
  auto gain = [&](double frequency) {
    PreampAnalyzer analyzer;
    analyzer.Prepare(kRate441, 44);
    StageRig rig(analyzer, kRate441, 44);
    rig.Run(1.0, [&](uint64_t t) { return Sine(frequency, kRate441, t); });
    return rig.Amplitude(frequency, 0.5, 0.4);
  };
  const double low = gain(50.0);
  const double high = gain(2000.0);
  EXPECT_NEAR(high, 1.0, 0.05);
  EXPECT_LT(20.0 * std::log10(low / high), -20.0);
}

// ---- The peak search reads whole groups of four, then the tail, and never past the count.

TEST(PreampPeak, EveryCountAndPosition) {
  for (uint32_t count = 0; count <= 13; ++count) {
    for (uint32_t at = 0; at < count; ++at) {
      std::vector<float> samples(count + 4, 0.25f);
      for (uint32_t i = 0; i < count; ++i)
        samples[i] = 0.5f * std::sin(static_cast<float>(i));
      samples[at] = -3.f;
      samples[count] = samples[count + 1] = samples[count + 2] = samples[count + 3] = 100.f; // past the end
      EXPECT_EQ(PreampBase::PeakMagnitude(samples.data(), count), 3.f) << count << " at " << at;
    }
  }
  EXPECT_EQ(PreampBase::PeakMagnitude(nullptr, 0), 0.f);
}

TEST(PreampPeak, OverloadFromAShortBlock) {
  ::Norvane::Test::DenormalFlushScope flush;
  // Blocks of 6 frames in buffers of exactly 6: a read past the end would be caught, and the
  // peak sits in the last two frames.
  for (bool carrier : {false, true}) {
    Preamp program;
    CarrierPreamp carrierPreamp;
    PreampBase& preamp = carrier ? static_cast<PreampBase&>(carrierPreamp) : program;
    preamp.SetParameterPlain(PreampBase::kLevel, 0.f);
    preamp.Prepare(kRate, 6);
    std::vector<float> in(6, 0.f), out(6, 0.f);
    float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    auto context = MakeContext(inputs, 1, outputs, 1, 6);
    for (uint32_t b = 0; b < 50; ++b) {
      in[4] = 1.f; // a click at frame 4 of every block
      dsp::RunChild(preamp, context);
    }
    EXPECT_GT(std::fabs(out[4]), 10.5f);
    EXPECT_EQ(preamp.GetOverload(), 1.f) << (carrier ? "carrier" : "program");
  }
}

} // namespace
} // namespace Norvane::Processor
