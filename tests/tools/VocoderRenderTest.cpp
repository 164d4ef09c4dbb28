// The first vocoded sound, measured: the default speech modulator through the loaded library
// with one held note (MIDI 57, 220 Hz). The output must follow the speech's band envelopes,
// stay at a sane level and sing at the carrier's pitch.
#include "tests/tools/SignalMeasures.h"

#include "tools/host/ParameterTable.h"
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ToolHost.h"
#include "tools/host/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Norvane;

const std::string kData = std::string(LUMI_RUNTIME_DIR) + "/lumirender-data";

struct Render {
  std::vector<float> mModulator;
  std::vector<float> mLeft;
  double mRate = 0;
};

Render RenderNote(float outputSelection) {
  Render render;
  std::string error;
  auto library = Tools::ProcessorLibrary::Open(std::string(LUMI_RUNTIME_DIR) + "/Lumicore.so", error);
  EXPECT_TRUE(library) << error;
  if (!library)
    return render;
  const Tools::AudioData speech = Tools::ReadAudioFile(kData + "/speech.wav");
  render.mRate = speech.mSampleRate;
  render.mModulator = speech.mChannels[0];
  Tools::ToolHost host(library->Factory());
  EXPECT_TRUE(host.SetUp(static_cast<float>(render.mRate)));
  for (const auto& [name, value] : Tools::ReadParameterTable(kData + "/render-params.txt"))
    host.QueueParameter(*host.FindParameter(name), value);
  host.QueueParameter(*host.FindParameter("OutputSelection"), outputSelection);
  host.QueueMidi(0x90, 57, 100);
  const uint32_t block = host.GetBlockSize();
  std::vector<float> side(block), left(block), right(block);
  const float* inputs[1] = {side.data()};
  for (size_t frame = 0; frame + block <= render.mModulator.size(); frame += block) {
    std::copy_n(render.mModulator.begin() + static_cast<std::ptrdiff_t>(frame), block, side.begin());
    EXPECT_TRUE(host.ProcessBlock(inputs, 1, left.data(), right.data()));
    render.mLeft.insert(render.mLeft.end(), left.begin(), left.end());
  }
  render.mModulator.resize(render.mLeft.size());
  return render;
}

TEST(VocoderRender, OutputFollowsTheSpeechAtTheCarriersPitch) {
  const Render vocoded = RenderNote(1.f);
  ASSERT_FALSE(vocoded.mLeft.empty());
  for (float s : vocoded.mLeft)
    ASSERT_TRUE(std::isfinite(s));

  const auto correlation = ::Norvane::Test::EnvelopeCorrelation(vocoded.mModulator, vocoded.mLeft, vocoded.mRate);
  const auto spoken = ::Norvane::Test::SpokenFrames(vocoded.mModulator, vocoded.mRate);
  const double rms = ::Norvane::Test::RmsOverFrames(vocoded.mLeft, spoken, vocoded.mRate);
  const auto modulatorPitch = ::Norvane::Test::FramePitches(vocoded.mModulator, vocoded.mRate);
  const auto outputPitch = ::Norvane::Test::FramePitches(vocoded.mLeft, vocoded.mRate);
  std::vector<double> voiced;
  size_t voicedFrames = 0, onPitch = 0;
  for (size_t f = 0; f < modulatorPitch.size() && f < outputPitch.size(); ++f) {
    if (modulatorPitch[f] <= 0)
      continue;
    voiced.push_back(modulatorPitch[f]);
    ++voicedFrames;
    onPitch += std::fabs(outputPitch[f] - 220.0) <= 220.0 * 0.02;
  }
  const double onPitchShare = voicedFrames ? static_cast<double>(onPitch) / voicedFrames : 0.0;
  std::printf("vocoded: envelope correlation %.3f, RMS %.1f dBFS, on pitch %.1f %% of %zu voiced frames, "
              "modulator median pitch %.1f Hz\n",
              correlation.mMean, rms, 100.0 * onPitchShare, voicedFrames, ::Norvane::Test::Median(voiced));
  EXPECT_GE(correlation.mMean, 0.6);
  EXPECT_GE(rms, -40.0);
  EXPECT_LE(rms, -3.0);
  EXPECT_GE(onPitchShare, 0.8);
  const double median = ::Norvane::Test::Median(voiced);
  EXPECT_TRUE(median < 198.0 || median > 242.0) << median;

  const Render dry = RenderNote(0.f);
  const auto dryCorrelation = ::Norvane::Test::EnvelopeCorrelation(dry.mModulator, dry.mLeft, dry.mRate);
  std::printf("dry carrier: envelope correlation %.3f\n", dryCorrelation.mMean);
  EXPECT_LT(dryCorrelation.mMean, 0.3);
}

} // namespace
