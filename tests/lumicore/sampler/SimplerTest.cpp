#include "dsp/SampleData.h"
#include "dsp/Simpler.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Norvane::dsp::AlignedFloatBuffer;
using Norvane::dsp::SampleData;
using Sampler = Norvane::dsp::Simpler<12, 1>;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr float kSentinel = 12345.f;
constexpr double kPi = 3.14159265358979323846;

AlignedFloatBuffer MakeBuffer(size_t frames, const std::function<float(size_t)>& value) {
  AlignedFloatBuffer buffer(frames);
  for (size_t i = 0; i < frames; ++i)
    buffer[i] = value(i);
  return buffer;
}

std::unique_ptr<SampleData> Mono(size_t frames, const std::function<float(size_t)>& value, float rate = kRate) {
  return std::make_unique<SampleData>(MakeBuffer(frames, value), rate, SF_INSTRUMENT{});
}

std::unique_ptr<SampleData> Stereo(size_t frames, const std::function<float(size_t)>& left,
                                   const std::function<float(size_t)>& right, float rate = kRate) {
  return std::make_unique<SampleData>(MakeBuffer(frames, left), MakeBuffer(frames, right), rate, SF_INSTRUMENT{});
}

std::unique_ptr<SampleData> Dc(size_t frames, float value = 1.f) {
  return Mono(frames, [value](size_t) { return value; });
}

// Frame i holds i / F: a played value shows the read position.
std::unique_ptr<SampleData> Ramp(size_t frames) {
  return Mono(frames, [frames](size_t i) { return static_cast<float>(i) / static_cast<float>(frames); });
}

std::unique_ptr<SampleData> StereoRamp(size_t frames) {
  const float f = static_cast<float>(frames);
  return Stereo(
      frames, [f](size_t i) { return static_cast<float>(i) / f; }, [f](size_t i) { return -static_cast<float>(i) / f; });
}

std::function<float(size_t)> SineOf(double hz, float rate = kRate, float amplitude = 0.5f) {
  return [=](size_t i) { return amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate)); };
}

// A sampler at 48 kHz with 48-frame blocks, its outputs and a tap of the played samples.
struct Rig {
  Rig() {
    sampler.SetPlaybackTap(tap[0], tap[1]);
    outputs[0] = left;
    outputs[1] = right;
    context.mOutputs = outputs;
    context.mNbOutputs = 2;
    context.mNbFrames = kBlock;
    context.mTempo = 120.f;
  }
  void Plain(uint32_t index, float value) { sampler.SetParameterPlain(index, value); }
  void Normalized(uint32_t index, float value) { sampler.SetParameter(index, value); }
  void Prepare() { sampler.Prepare(kRate, kBlock); }

  // One block; the outputs start as sentinels.
  void Block() {
    std::fill(std::begin(left), std::end(left), kSentinel);
    std::fill(std::begin(right), std::end(right), kSentinel);
    std::fill(std::begin(tap[0]), std::end(tap[0]), 0.f);
    std::fill(std::begin(tap[1]), std::end(tap[1]), 0.f);
    Norvane::dsp::RunChild(sampler, context);
  }
  // Renders `frames` (rounded up to whole blocks), appending outputs and played samples.
  void Render(size_t frames) {
    for (size_t done = 0; done < frames; done += kBlock) {
      Block();
      outLeft.insert(outLeft.end(), left, left + kBlock);
      outRight.insert(outRight.end(), right, right + kBlock);
      played[0].insert(played[0].end(), tap[0], tap[0] + kBlock);
      played[1].insert(played[1].end(), tap[1], tap[1] + kBlock);
    }
  }
  void ClearRecord() {
    outLeft.clear();
    outRight.clear();
    played[0].clear();
    played[1].clear();
  }

  Sampler sampler;
  Norvane::dsp::ProcessContext context;
  float left[kBlock] = {};
  float right[kBlock] = {};
  float tap[2][kBlock] = {};
  float* outputs[2] = {};
  std::vector<float> outLeft, outRight, played[2];
};

double Rms(const std::vector<float>& x, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i)
    sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Frequency from the rising zero crossings (interpolated) within [begin, end).
double MeasureFrequency(const std::vector<float>& x, size_t begin, size_t end, float rate = kRate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (x[i - 1] < 0.f && x[i] >= 0.f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2)
    return 0.0;
  return (crossings - 1) / (last - first) * rate;
}

// ---------------------------------------------------------------- selection and new samples

TEST(SimplerSelection, WithoutSamplesProcessLeavesOutputsUntouched) {
  Rig rig;
  rig.Prepare();
  rig.Block();
  EXPECT_EQ(rig.sampler.GetCurrentSlot(), -1);
  EXPECT_TRUE(std::all_of(std::begin(rig.left), std::end(rig.left), [](float v) { return v == kSentinel; }));
  EXPECT_TRUE(std::all_of(std::begin(rig.right), std::end(rig.right), [](float v) { return v == kSentinel; }));
}

TEST(SimplerSelection, RoundRobinRandomAndMutedSelection) {
  auto sample = Dc(4800);
  {
    Rig rig;
    for (uint32_t s : {2u, 5u, 7u})
      rig.sampler.SetSlotSample(sample.get(), s);
    rig.Plain(Sampler::kMappingMode, 1.f);
    rig.Plain(Sampler::kRoundRobinCounter, 4.f);
    rig.Prepare();
    rig.Block();
    EXPECT_EQ(rig.sampler.GetCurrentSlot(), 5);
  }
  {
    Rig rig;
    rig.sampler.SetSlotSample(sample.get(), 9);
    rig.Plain(Sampler::kMappingMode, 2.f);
    rig.Prepare();
    for (int i = 0; i < 20; ++i) {
      rig.sampler.Reset(false);
      rig.Block();
      EXPECT_EQ(rig.sampler.GetCurrentSlot(), 9);
    }
  }
  {
    Rig rig;
    rig.sampler.SetSlotSample(sample.get(), 3);
    rig.Plain(Sampler::kSelectedSlot, 3.f);
    rig.Prepare();
    rig.Block();
    EXPECT_EQ(rig.sampler.GetCurrentSlot(), 3);
    rig.Plain(Sampler::kMute + 3, 1.f);
    rig.Block();
    EXPECT_EQ(rig.sampler.GetCurrentSlot(), 3) << "a mute change keeps the current slot";
    EXPECT_TRUE(rig.sampler.GetEligibleSlots().empty());
    rig.sampler.Reset(false);
    rig.Block();
    EXPECT_EQ(rig.sampler.GetCurrentSlot(), -1);
    EXPECT_EQ(rig.left[0], kSentinel);
  }
}

TEST(SimplerSelection, RandomChoiceCoversEveryEligibleSlot) {
  auto sample = Dc(4800);
  Rig rig;
  for (uint32_t s : {0u, 4u, 11u})
    rig.sampler.SetSlotSample(sample.get(), s);
  rig.Plain(Sampler::kMappingMode, 2.f);
  rig.Prepare();
  std::vector<int> seen(12, 0);
  for (int i = 0; i < 300; ++i) {
    rig.sampler.Reset(false);
    rig.Block();
    ASSERT_GE(rig.sampler.GetCurrentSlot(), 0);
    ++seen[static_cast<size_t>(rig.sampler.GetCurrentSlot())];
  }
  EXPECT_GT(seen[0], 50);
  EXPECT_GT(seen[4], 50);
  EXPECT_GT(seen[11], 50);
}

TEST(SimplerSelection, NewSampleInPlayingSlot) {
  auto first = Ramp(48000);
  auto second = Ramp(48000);
  {
    Rig rig;
    rig.sampler.SetSlotSample(first.get(), 0);
    rig.Plain(Sampler::kBehaviorOnNewSample, 1.f);
    rig.Prepare();
    rig.Render(4800);
    EXPECT_NEAR(rig.sampler.GetPosition(0), 4800.0, 1e-6);
    rig.sampler.SetSlotSample(second.get(), 0);
    rig.ClearRecord();
    rig.Render(kBlock);
    EXPECT_FLOAT_EQ(rig.played[0][0], 0.f) << "restarts from the start position";
    EXPECT_NEAR(rig.sampler.GetPosition(0), kBlock, 1e-6);
  }
  {
    Rig rig;
    rig.sampler.SetSlotSample(first.get(), 0);
    rig.Plain(Sampler::kBehaviorOnNewSample, 2.f);
    rig.Prepare();
    rig.Render(4800);
    rig.sampler.SetSlotSample(second.get(), 0);
    EXPECT_TRUE(rig.sampler.IsEndReached());
    rig.ClearRecord();
    rig.Render(480);
    EXPECT_TRUE(std::all_of(rig.played[0].begin(), rig.played[0].end(), [](float v) { return v == 0.f; }));
  }
  {
    // Clearing the playing slot leaves no slot current until the next reset.
    Rig rig;
    rig.sampler.SetSlotSample(first.get(), 0);
    rig.Prepare();
    rig.Render(480);
    rig.sampler.SetSlotSample(nullptr, 0);
    EXPECT_EQ(rig.sampler.GetCurrentSlot(), -1);
    rig.Block();
    EXPECT_EQ(rig.left[0], kSentinel);
  }
}

// ---------------------------------------------------------------- level and pan

TEST(SimplerLevel, MainVolumeFloorSilencesOnceSettled) {
  auto sine = Mono(96000, SineOf(1000.0));
  for (const float db : {-12.f, -11.9f}) {
    Rig rig;
    rig.sampler.SetSlotSample(sine.get(), 0);
    rig.Prepare();
    rig.Render(4800);
    rig.Plain(Sampler::kMainVolume, db);
    rig.Render(48000);
    const std::vector<float> tail(rig.outLeft.end() - 4800, rig.outLeft.end());
    const bool silent = std::all_of(tail.begin(), tail.end(), [](float v) { return v == 0.f; });
    EXPECT_EQ(silent, db == -12.f) << db;
  }
}

TEST(SimplerLevel, PanAndStereoOutputs) {
  auto sine = Mono(96000, SineOf(1000.0));
  const double inputRms = 0.5 / std::sqrt(2.0);
  {
    Rig rig;
    rig.sampler.SetSlotSample(sine.get(), 0);
    rig.Plain(Sampler::kPan, 0.f);
    rig.Plain(Sampler::kGain, -6.f);
    rig.Plain(Sampler::kMainVolume, 3.f);
    rig.Prepare();
    rig.Render(24000);
    const double expected = 2.0 * std::pow(10.0, 3.0 / 20.0) * std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(Db(Rms(rig.outLeft, 4800, 24000) / inputRms), Db(expected), 0.1);
    EXPECT_TRUE(std::all_of(rig.outRight.begin(), rig.outRight.end(), [](float v) { return v == 0.f; }));
    EXPECT_EQ(rig.sampler.GetParameter(Sampler::kIsStereo), 1.f);
  }
  {
    Rig rig;
    rig.sampler.SetSlotSample(sine.get(), 0);
    rig.Prepare();
    rig.Render(480);
    EXPECT_EQ(rig.sampler.GetParameter(Sampler::kIsStereo), 0.f);
    EXPECT_EQ(rig.outLeft, rig.outRight);
  }
  {
    // Stereo off: left = v (A + B) / 2 g, the right output is not written.
    auto stereo = Stereo(96000, SineOf(1000.0), SineOf(1000.0, kRate, 0.25f));
    Rig rig;
    rig.sampler.SetSlotSample(stereo.get(), 0);
    rig.Plain(Sampler::kStereo, 0.f);
    rig.Plain(Sampler::kGain, 6.f);
    rig.Prepare();
    rig.Render(24000);
    const double expected = 0.75 * std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(Db(Rms(rig.outLeft, 4800, 24000) / inputRms), Db(expected), 0.1);
    EXPECT_TRUE(std::all_of(rig.outRight.begin(), rig.outRight.end(), [](float v) { return v == kSentinel; }));
    EXPECT_EQ(rig.sampler.GetParameter(Sampler::kIsStereo), 0.f);
  }
}

// ---------------------------------------------------------------- pitch

TEST(SimplerPitch, PlayedFrequency) {
  struct Case {
    const char* name;
    float fileRate;
    float transpose;
    float maxFreq;
    double expected;
  };
  const Case cases[] = {
      {"root note, no key tracking", 48000.f, 0.f, 40000.f, 1000.0},
      {"transpose +12", 48000.f, 12.f, 40000.f, 2000.0},
      {"44.1 kHz file", 44100.f, 0.f, 40000.f, 1000.0},
      {"capped by ConfMaxFreq", 48000.f, 12.f, Sampler::kDefaultRoot * 1.5f, 1500.0},
  };
  for (const Case& c : cases) {
    auto sine = Mono(96000, SineOf(1000.0, c.fileRate), c.fileRate);
    Rig rig;
    rig.sampler.SetSlotSample(sine.get(), 0);
    rig.Plain(Sampler::kTranspose, c.transpose);
    rig.Plain(Sampler::kConfMaxFreq, c.maxFreq);
    rig.Plain(Sampler::kFreq, 5000.f); // ignored without key tracking
    rig.Prepare();
    rig.Render(19200);
    EXPECT_NEAR(MeasureFrequency(rig.outLeft, 960, 19200), c.expected, c.expected * 0.001) << c.name;
  }
}

TEST(SimplerPitch, ModulationInputsMoveCoarseAndStart) {
  // Input 0 adds to "Coarse" (normalised +0.5 is +12 semitones), input 2 to "Start".
  auto sine = Mono(96000, SineOf(1000.0));
  float coarse[1 + kBlock] = {1.23456f, 0.5f};
  float start[1 + kBlock] = {1.23456f, 0.25f};
  float* inputs[3] = {coarse + 1, nullptr, start + 1};
  Rig rig;
  rig.context.mInputs = inputs;
  rig.context.mNbInputs = 3;
  rig.sampler.SetSlotSample(sine.get(), 0);
  rig.Prepare();
  rig.Render(19200);
  EXPECT_NEAR(MeasureFrequency(rig.outLeft, 960, 19200), 2000.0, 2.0);

  auto ramp = Ramp(48000);
  Rig second;
  float* startOnly[3] = {nullptr, nullptr, start + 1};
  second.context.mInputs = startOnly;
  second.context.mNbInputs = 3;
  second.sampler.SetSlotSample(ramp.get(), 0);
  second.Plain(Sampler::kStart, 0.25f);
  second.Prepare();
  second.Render(kBlock);
  EXPECT_NEAR(second.played[0][0], 0.5f * 47998.f / 48000.f, 1e-5f);
  // A zero marker leaves the input unused.
  start[0] = 0.f;
  Rig third;
  third.context.mInputs = startOnly;
  third.context.mNbInputs = 3;
  third.sampler.SetSlotSample(ramp.get(), 0);
  third.Plain(Sampler::kStart, 0.25f);
  third.Prepare();
  third.Render(kBlock);
  EXPECT_NEAR(third.played[0][0], 0.25f * 47998.f / 48000.f, 1e-5f);
}

// ---------------------------------------------------------------- filter

TEST(SimplerFilter, BipolarFilterCorners) {
  struct Case {
    float filter;
    double hz;
    double expectedDb;
    double tolerance;
  };
  const Case cases[] = {{0.f, 1000.0, 0.0, 0.1}, {0.f, 20.0, -3.01, 0.1}, {-1.f, 195.3, -40.0, 0.5}};
  for (const Case& c : cases) {
    auto sine = Mono(144000, SineOf(c.hz));
    Rig rig;
    rig.sampler.SetSlotSample(sine.get(), 0);
    rig.Plain(Sampler::kFilter, c.filter);
    rig.Prepare();
    rig.Render(96000);
    // One second after the transients; the played sine has the sample's level at a centred pan.
    const double in = Rms(rig.played[0], 48000, 96000);
    const double out = Rms(rig.outLeft, 48000, 96000);
    EXPECT_NEAR(Db(out / in), c.expectedDb, c.tolerance) << c.filter << " " << c.hz;
  }
}

// ---------------------------------------------------------------- region and one-shot

TEST(SimplerRegion, ShortTrimIsWidenedToOneMillisecond) {
  const size_t frames = 48000;
  auto ramp = Ramp(frames);
  struct Case {
    float trim;
    size_t firstFrame;
  };
  // Mid-sample: widened toward the end; at the end: back from the sample's last frame.
  for (const Case& c : {Case{0.5f, 23999}, Case{1.f, frames - 48}}) {
    Rig rig;
    rig.sampler.SetSlotSample(ramp.get(), 0);
    rig.Plain(Sampler::kTrimStart, c.trim);
    rig.Plain(Sampler::kTrimStop, c.trim);
    rig.Prepare();
    rig.Render(480);
    const auto sounding = std::count_if(rig.played[0].begin(), rig.played[0].end(), [](float v) { return v != 0.f; });
    EXPECT_EQ(sounding, 48) << c.trim;
    // Inside the 10 ms fade the first frame plays at e / D = 48 / 480.
    EXPECT_NEAR(rig.played[0][0], 0.1f * static_cast<float>(c.firstFrame) / frames, 1e-6f) << c.trim;
    EXPECT_TRUE(rig.sampler.IsEndReached());
  }
}

TEST(SimplerRegion, OneShotFadesOverTenMilliseconds) {
  const size_t frames = 4800;
  auto dc = Dc(frames);
  Rig rig;
  rig.sampler.SetSlotSample(dc.get(), 0);
  rig.Prepare();
  const size_t trimStop = frames - 2;
  for (int block = 0; block < 110; ++block) {
    rig.Render(kBlock);
    const double blockEnd = static_cast<double>((block + 1) * kBlock);
    EXPECT_EQ(rig.sampler.IsEndReached(), blockEnd >= trimStop) << block;
  }
  for (size_t j = 0; j < rig.played[0].size(); ++j) {
    float expected = 1.f;
    if (j >= trimStop)
      expected = 0.f;
    else if (trimStop - j <= 480)
      expected = static_cast<float>(trimStop - j) / 480.f;
    ASSERT_NEAR(rig.played[0][j], expected, 1e-6f) << j;
  }
}

// ---------------------------------------------------------------- repeat and loops

TEST(SimplerLoops, RepeatOnce) {
  const size_t frames = 4801;
  const float f = static_cast<float>(frames);
  const size_t trimStop = frames - 2;
  auto ramp = Ramp(frames);
  {
    Rig rig;
    rig.sampler.SetSlotSample(ramp.get(), 0);
    rig.Plain(Sampler::kRepeatOnce, 1.f);
    rig.Prepare();
    rig.Render(3 * frames);
    for (size_t k = 0; k + 480 < trimStop; k += 7) {
      ASSERT_NEAR(rig.played[0][k], k / f, 1e-6f) << k;
      ASSERT_NEAR(rig.played[0][trimStop + k], k / f, 1e-6f) << k;
    }
    for (size_t j = 2 * trimStop; j < rig.played[0].size(); ++j)
      ASSERT_EQ(rig.played[0][j], 0.f) << j;
  }
  {
    Rig rig;
    rig.sampler.SetSlotSample(ramp.get(), 0);
    rig.Plain(Sampler::kRepeatOnce, 1.f);
    rig.Plain(Sampler::kLoopType, 1.f);
    rig.Prepare();
    rig.Render(3 * frames);
    for (size_t k = 0; k + 480 < trimStop; k += 7) {
      ASSERT_NEAR(rig.played[0][k], k / f, 1e-6f) << k;
      ASSERT_NEAR(rig.played[0][trimStop + k], (trimStop - k) / f, 1e-6f) << "backward " << k;
    }
    for (size_t j = 2 * trimStop; j < rig.played[0].size(); ++j)
      ASSERT_EQ(rig.played[0][j], 0.f) << j;
    EXPECT_NEAR(rig.sampler.GetPosition(0), 0.0, 1.0) << "stops at the start";
  }
}

TEST(SimplerLoops, ForwardLoopCrossFade) {
  const size_t frames = 10001;
  const float f = static_cast<float>(frames);
  auto ramp = Ramp(frames);
  Rig rig;
  rig.sampler.SetSlotSample(ramp.get(), 0);
  rig.Plain(Sampler::kLoopOn, 1.f);
  rig.Plain(Sampler::kLoopStart, 0.1f);
  rig.Plain(Sampler::kLoopStop, 0.2f);
  rig.Plain(Sampler::kCrossFade, 0.1f);
  rig.Prepare();
  rig.Render(5000);
  const auto& p = rig.played[0];
  for (size_t j = 0; j <= 1900; ++j)
    ASSERT_NEAR(p[j], j / f, 1e-6f) << "plain read before the zone, current side at its start " << j;
  // Halfway through the zone both sides sound at the same, equal-power weight (about 1 / sqrt 2).
  const double halfway = p[1950] * f / (1950.0 + 950.0);
  EXPECT_NEAR(halfway, std::sqrt(0.5), 0.03);
  // One frame before the loop end the current side adds less than 2 % of its level.
  EXPECT_LT(std::abs(p[1999] - 999.f / f), 0.02f * 1999.f / f);
  // A quarter of the way in the current side still dominates, three quarters in the partner.
  EXPECT_GT(p[1925] * f, 0.9 * 1925.0);
  EXPECT_LT(p[1975] * f, 0.4 * 1975.0 + 975.0);
  // The wrap lands on the partner's next frame: no jump; the next pass runs the same way.
  EXPECT_NEAR(p[2000], 1000.f / f, 1e-6f);
  EXPECT_NEAR(p[2900], 1900.f / f, 1e-6f);
  EXPECT_NEAR(p[2950], p[1950], 1e-6f);
  EXPECT_NEAR(p[3000], 1000.f / f, 1e-6f);
}

TEST(SimplerLoops, AlternatingLoopTurnsAndKeepsChannelsInStep) {
  const size_t frames = 10001;
  const float f = static_cast<float>(frames);
  auto ramp = StereoRamp(frames);
  Rig rig;
  rig.sampler.SetSlotSample(ramp.get(), 0);
  rig.Plain(Sampler::kLoopOn, 1.f);
  rig.Plain(Sampler::kLoopType, 1.f);
  rig.Plain(Sampler::kLoopStart, 0.1f);
  rig.Plain(Sampler::kLoopStop, 0.2f);
  rig.Prepare();
  rig.Render(5000);
  const auto& p = rig.played[0];
  EXPECT_NEAR(p[1999], 1999.f / f, 1e-6f);
  EXPECT_NEAR(p[2000], 2000.f / f, 1e-6f) << "turns at the loop stop";
  EXPECT_NEAR(p[2001], 1999.f / f, 1e-6f);
  EXPECT_NEAR(p[3000], 1000.f / f, 1e-6f) << "turns at the loop start";
  EXPECT_NEAR(p[3001], 1001.f / f, 1e-6f);
  for (size_t j = 0; j < p.size(); ++j) {
    ASSERT_EQ(rig.played[1][j], -p[j]) << j;
    ASSERT_EQ(rig.outRight[j], -rig.outLeft[j]) << j;
  }
  for (size_t j = 2000; j < p.size(); ++j) {
    ASSERT_GE(p[j], 1000.f / f - 1e-6f);
    ASSERT_LE(p[j], 2000.f / f + 1e-6f);
  }
}

TEST(SimplerLoops, LoopOnDuringPlaybackStartsALoopNotYetPassed) {
  const size_t frames = 10001;
  const float f = static_cast<float>(frames);
  auto ramp = Ramp(frames);
  for (const size_t switchAt : {size_t{480}, size_t{2400}}) {
    Rig rig;
    rig.sampler.SetSlotSample(ramp.get(), 0);
    rig.Plain(Sampler::kLoopStart, 0.1f);
    rig.Plain(Sampler::kLoopStop, 0.2f);
    rig.Prepare();
    rig.Render(switchAt);
    rig.Plain(Sampler::kLoopOn, 1.f);
    rig.ClearRecord();
    rig.Render(4800);
    const float highest = *std::max_element(rig.played[0].begin(), rig.played[0].end());
    if (switchAt < 2000)
      EXPECT_LE(highest, 2000.f / f) << "loops between 1000 and 2000";
    else
      EXPECT_GT(highest, 2400.f / f) << "a passed loop stays off";
  }
}

TEST(SimplerLoops, LoopOnOffStopsLooping) {
  const size_t frames = 10001;
  const float f = static_cast<float>(frames);
  auto ramp = Ramp(frames);
  for (const float type : {0.f, 1.f}) {
    Rig rig;
    rig.sampler.SetSlotSample(ramp.get(), 0);
    rig.Plain(Sampler::kLoopOn, 1.f);
    rig.Plain(Sampler::kLoopType, type);
    rig.Plain(Sampler::kLoopStart, 0.1f);
    rig.Plain(Sampler::kLoopStop, 0.2f);
    rig.Prepare();
    rig.Render(2400); // type 0: back at 1400; type 1: turned, at 1600 going down
    rig.Plain(Sampler::kLoopOn, 0.f);
    rig.ClearRecord();
    rig.Render(4800);
    const auto& p = rig.played[0];
    if (type == 0.f) {
      // Stops at once: runs straight through the loop stop.
      for (size_t j = 0; j < 2000; j += 10)
        ASSERT_NEAR(p[j], (1400.f + j) / f, 1e-6f) << j;
    } else {
      // Alternating: keeps turning until every channel has wrapped in a block, then plays on.
      EXPECT_NEAR(p[600], 1000.f / f, 1e-6f) << "still turns at the loop start";
      const auto beyond = std::find_if(p.begin(), p.end(), [f](float v) { return v > 2001.f / f; });
      ASSERT_NE(beyond, p.end()) << "the loop was released";
      EXPECT_LE(beyond - p.begin(), 600 + 1000 + 2 * static_cast<long>(kBlock));
    }
  }
}

// ---------------------------------------------------------------- time stretch

TEST(SimplerStretch, SyncToOneBarHalvesTheBurstAtThePitch) {
  const size_t frames = 4 * 48000;
  auto burst = Mono(frames, SineOf(1000.0));
  Rig rig;
  rig.sampler.SetSlotSample(burst.get(), 0);
  rig.Plain(Sampler::kTimeStretchOn, 1.f);
  rig.Plain(Sampler::kTimeStretchSync, 1.f);
  rig.Plain(Sampler::kTimeStretchBars, 5.f); // one bar
  rig.Prepare();
  rig.Render(3 * 48000);
  EXPECT_FLOAT_EQ(static_cast<float>(rig.sampler.GetStretchFactor()), 2.f);
  EXPECT_DOUBLE_EQ(rig.sampler.GetStretcherTimeRatio(), 0.5);

  const auto& out = rig.played[0];
  std::vector<double> energy;
  for (size_t w = 0; w + 480 <= out.size(); w += 480)
    energy.push_back(Rms(out, w, w + 480));
  const double peak = *std::max_element(energy.begin(), energy.end());
  size_t first = energy.size(), last = 0;
  for (size_t w = 0; w < energy.size(); ++w)
    if (energy[w] > peak * 0.1) {
      first = std::min(first, w);
      last = w;
    }
  ASSERT_LT(first, energy.size());
  const double seconds = static_cast<double>(last + 1 - first) * 480.0 / kRate;
  EXPECT_NEAR(seconds, 2.0, 0.1);
  const size_t middle = (first + last) / 2 * 480;
  EXPECT_NEAR(MeasureFrequency(out, middle - 9600, middle + 9600), 1000.0, 10.0);
}

TEST(SimplerStretch, FactorFromParameters) {
  auto sample = Mono(48000, SineOf(1000.0));
  struct Case {
    float sync;
    float trimStart, trimStop;
    float bars;
    float factor;
    float expected;
  };
  const Case cases[] = {
      {1.f, 0.5f, 0.5f, 5.f, 1.f, 0.1f},   // zero-length region
      {1.f, 0.f, 1.f, 3.f, 1.f, 2.f},      // 1 s into a quarter bar (0.5 s)
      {1.f, 0.f, 1.f, 8.f, 1.f, 0.1f},     // 1 s into 8 bars: held at the lower bound
      {0.f, 0.f, 1.f, 5.f, 4.f, 4.f},      // free factor
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.sampler.SetSlotSample(sample.get(), 0);
    rig.Plain(Sampler::kTimeStretchOn, 1.f);
    rig.Plain(Sampler::kTimeStretchSync, c.sync);
    rig.Plain(Sampler::kTrimStart, c.trimStart);
    rig.Plain(Sampler::kTrimStop, c.trimStop);
    rig.Plain(Sampler::kTimeStretchBars, c.bars);
    rig.Plain(Sampler::kTimeStretchFactor, c.factor);
    rig.Prepare();
    rig.Block();
    EXPECT_FLOAT_EQ(static_cast<float>(rig.sampler.GetStretchFactor()), c.expected);
    EXPECT_NEAR(rig.sampler.GetStretcherTimeRatio(), 1.0 / c.expected, 1e-6);
  }
}

// ---------------------------------------------------------------- bounds

TEST(SimplerBounds, ExtremeIncrementsLoopsAndRegionsStayInside) {
  const size_t frames = 4800;
  auto mono = Mono(frames, SineOf(440.0));
  auto stereo = StereoRamp(frames);
  struct Case {
    float rootScale; // increment = 1 / rootScale
    float loopOn, loopType, reverse;
    float trimStart, trimStop, loopStart, loopStop;
    float crossFade;
  };
  std::vector<Case> cases;
  for (float scale : {1.f / 256.f, 1.f / 255.f, 1.f, 256.f, 0.7f})
    for (float loopOn : {0.f, 1.f})
      for (float loopType : {0.f, 1.f})
        for (float reverse : {0.f, 1.f}) {
          cases.push_back({scale, loopOn, loopType, reverse, 0.f, 1.f, 0.5f, 0.51f, 0.5f});  // 1 ms loop
          cases.push_back({scale, loopOn, loopType, reverse, 1.f, 1.f, 0.99f, 1.f, 1.f});     // widened to the end
          cases.push_back({scale, loopOn, loopType, reverse, 0.f, 1.f, 0.f, 1.f, 1.f});       // full region
          cases.push_back({scale, loopOn, loopType, reverse, 0.3f, 0.6f, 0.f, 0.2f, 0.5f});   // loop before trim
        }
  for (const SampleData* sample : {mono.get(), stereo.get()}) {
    for (const Case& c : cases) {
      Rig rig;
      rig.sampler.SetSlotSample(sample, 0);
      rig.Plain(Sampler::kRootNote, Sampler::kDefaultRoot * c.rootScale);
      rig.Plain(Sampler::kLoopOn, c.loopOn);
      rig.Plain(Sampler::kLoopType, c.loopType);
      rig.Plain(Sampler::kReverse, c.reverse);
      rig.Plain(Sampler::kTrimStart, c.trimStart);
      rig.Plain(Sampler::kTrimStop, c.trimStop);
      rig.Plain(Sampler::kLoopStart, c.loopStart);
      rig.Plain(Sampler::kLoopStop, c.loopStop);
      rig.Plain(Sampler::kCrossFade, c.crossFade);
      rig.Plain(Sampler::kRepeatOnce, 1.f);
      rig.Prepare();
      for (int block = 0; block < 40; ++block) {
        rig.Block();
        for (uint32_t j = 0; j < kBlock; ++j)
          ASSERT_TRUE(std::isfinite(rig.left[j]) && std::isfinite(rig.right[j]));
        for (uint32_t ch = 0; ch < 2; ++ch) {
          ASSERT_GE(rig.sampler.GetPosition(ch), 0.0);
          ASSERT_LE(rig.sampler.GetPosition(ch), static_cast<double>(frames));
        }
        ASSERT_TRUE(std::isfinite(rig.sampler.GetBlockPosition()));
      }
    }
  }
}

TEST(SimplerBounds, FastLoopStaysInsideTheLoop) {
  // Increment 256 over a 1 ms loop (48 frames): the position never leaves the loop.
  const size_t frames = 48000;
  auto ramp = Ramp(frames);
  for (const float type : {0.f, 1.f})
    for (const float reverse : {0.f, 1.f}) {
      Rig rig;
      rig.sampler.SetSlotSample(ramp.get(), 0);
      rig.Plain(Sampler::kRootNote, Sampler::kDefaultRoot / 256.f);
      rig.Plain(Sampler::kLoopOn, 1.f);
      rig.Plain(Sampler::kLoopType, type);
      rig.Plain(Sampler::kReverse, reverse);
      rig.Plain(Sampler::kLoopStart, 0.4f);
      rig.Plain(Sampler::kLoopStop, 0.4f);
      rig.Prepare();
      rig.Render(4800);
      const double stop = std::floor(47999.0 * 0.4f);
      const double start = stop - 48.0;
      const auto low = start / frames - 1e-6, high = stop / frames + 1e-6;
      for (size_t j = 200; j < rig.played[0].size(); ++j)
        ASSERT_TRUE(rig.played[0][j] >= low && rig.played[0][j] <= high) << j << " " << rig.played[0][j];
      EXPECT_GE(rig.sampler.GetBlockPosition(), start);
      EXPECT_LE(rig.sampler.GetBlockPosition(), stop);
    }
}

TEST(SimplerBounds, ReadInterpolatedTreatsOutsideFramesAsSilence) {
  const float data[4] = {1.f, 2.f, 3.f, 4.f};
  auto sample = Mono(4, [&](size_t i) { return data[i]; });
  Rig rig;
  rig.sampler.SetSlotSample(sample.get(), 0);
  rig.Prepare();
  rig.Block();
  const float* channel = sample->GetChannel(0).Data();
  EXPECT_FLOAT_EQ(rig.sampler.ReadInterpolated(channel, 1.5), 2.5f);
  EXPECT_FLOAT_EQ(rig.sampler.ReadInterpolated(channel, 3.5), 2.f) << "frame 4 reads 0";
  EXPECT_FLOAT_EQ(rig.sampler.ReadInterpolated(channel, 4.0), 0.f);
  EXPECT_FLOAT_EQ(rig.sampler.ReadInterpolated(channel, 5.25), 0.f);
  EXPECT_FLOAT_EQ(rig.sampler.ReadInterpolated(channel, -0.5), 0.5f);
  EXPECT_FLOAT_EQ(rig.sampler.ReadInterpolated(channel, -3.0), 0.f);
}

// ---------------------------------------------------------------- audio path

TEST(SimplerAudioPath, NoAllocationAcrossSlotChangesLoopsAndNewSamples) {
  auto a = Ramp(48000);
  auto b = StereoRamp(24000);
  Rig rig;
  rig.sampler.SetSlotSample(a.get(), 0);
  rig.sampler.SetSlotSample(b.get(), 1);
  rig.Plain(Sampler::kLoopStart, 0.2f);
  rig.Plain(Sampler::kLoopStop, 0.4f);
  rig.Plain(Sampler::kCrossFade + 1, 0.3f);
  rig.Prepare();
  rig.Block();
  ::Norvane::Test::AllocationScope scope;
  for (int i = 0; i < 400; ++i) {
    if (i % 50 == 0) {
      rig.Plain(Sampler::kSelectedSlot, static_cast<float>((i / 50) % 2));
      rig.sampler.Reset(false);
    }
    if (i % 30 == 0)
      rig.Plain(Sampler::kLoopOn + static_cast<uint32_t>(rig.sampler.GetCurrentSlot() < 0 ? 0 : rig.sampler.GetCurrentSlot()),
                (i / 30) % 2 ? 1.f : 0.f);
    if (i % 70 == 0) {
      rig.Plain(Sampler::kBehaviorOnNewSample, static_cast<float>((i / 70) % 3));
      rig.sampler.SetSlotSample(i % 140 ? a.get() : b.get(), 0);
      rig.sampler.SetSlotSample(nullptr, 2);
      rig.sampler.SetSlotSample(a.get(), 2);
    }
    if (i % 90 == 0)
      rig.Plain(Sampler::kMute + 1, (i / 90) % 2 ? 1.f : 0.f);
    rig.Block();
  }
  EXPECT_EQ(scope.Count(), 0);
}

// The stretchers run in real-time mode with their largest process size set when they are made:
// running blocks allocate nothing; a ratio change costs the stretching library two allocations
// on the processing thread, and no more.
TEST(SimplerAudioPath, StretchingAllocatesNothingOnceRunning) {
  auto sample = Mono(96000, SineOf(500.0));
  Rig rig;
  rig.sampler.SetSlotSample(sample.get(), 0);
  rig.Plain(Sampler::kTimeStretchOn, 1.f);
  rig.Plain(Sampler::kTimeStretchFactor, 1.5f);
  rig.Prepare();
  rig.Render(4800);
  float peak = 0.f;
  bool finite = true;
  auto blocks = [&](int count) {
    for (int b = 0; b < count; ++b) {
      rig.Block();
      for (float v : rig.left) {
        finite = finite && std::isfinite(v);
        peak = std::max(peak, std::fabs(v));
      }
    }
  };
  {
    ::Norvane::Test::AllocationScope scope;
    blocks(200);
    EXPECT_EQ(scope.Count(), 0) << "over 200 running blocks";
  }
  {
    ::Norvane::Test::AllocationScope scope;
    rig.Plain(Sampler::kTimeStretchFactor, 0.75f);
    blocks(200);
    EXPECT_LE(scope.Count(), 2) << "over 200 blocks after a ratio change";
  }
  EXPECT_TRUE(finite);
  EXPECT_GT(peak, 0.01f) << "the stretched sample sounds";
  EXPECT_LT(peak, 2.f) << "every output sample is written";
}

} // namespace
