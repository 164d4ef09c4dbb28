// The carrier voice measured on its output: pitch (coarse, key tracking, the upper limit), hard
// sync, linear FM, the exponential mappings of volume and envelope times, silence at the lowest
// volumes, the marker rule, the shape control per waveform, parameter names, and a long run
// without allocation.

#include "processor/Oscillators.h"

#include "dsp/PolyModulations.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/oscillators/OscillatorRig.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using V = Oscillators;

// A voice prepared at `rate` with 48-frame blocks, oscillator 1 audible at 0 dB and oscillator 2
// at the lowest volume, both triangles at shape 0; Play starts a note as the carrier does.
class VoiceRig {
public:
  static constexpr uint32_t kBlock = 48;

  explicit VoiceRig(float rate = 48000.f) : mRate(rate), mLeft(kBlock), mRight(kBlock) {
    for (auto& channel : mChannels)
      channel.assign(kBlock + 4, 0.f);
    mVoice.SetParameter(V::kOsc1Coarse, 0.5f);
    mVoice.SetParameter(V::kOsc2Coarse, 0.5f);
    mVoice.SetParameter(V::kOsc2Fine, 0.5f);
    mVoice.SetParameter(V::kOsc1Volume, 1.f);
    mVoice.SetParameter(V::kOsc2KeyTrack, 1.f);
    mVoice.SetParameter(dsp::ADSR::kAttack, 0.f); // 2 ms
    mVoice.Prepare(rate, kBlock);
  }

  void Set(uint32_t id, float normalized) { mVoice.SetParameter(id, normalized); }
  void SetPlain(uint32_t id, float plain) { mVoice.SetParameterPlain(id, plain); }
  // Input k carries `value`, counted while `marker` is non-zero.
  void Modulate(uint32_t k, float value, float marker = dsp::kModulationMarker) {
    std::fill(mChannels[k].begin() + 4, mChannels[k].end(), value);
    mChannels[k][3] = marker;
    mInputs[k] = mChannels[k].data() + 4;
  }
  void Play(float hertz) {
    mVoice.SetParameterPlain(V::kFrequency, hertz);
    mVoice.Reset(false);
    mVoice.GetADSR().SetParameter(dsp::ADSR::kGateIn, 0.f);
    mVoice.GetADSR().SetParameter(dsp::ADSR::kGateIn, 1.f);
  }
  void Release() { mVoice.GetADSR().SetParameter(dsp::ADSR::kGateIn, 0.f); }

  void Block() {
    float* outputs[2] = {mLeft.data(), mRight.data()};
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(mInputs.data(), V::kNbInputs, outputs, 2);
    context.mNbFrames = kBlock;
    dsp::RunChild(mVoice, context);
  }
  // Left output over `seconds`, after `skip` seconds of settling.
  std::vector<float> Record(double seconds, double skip = 0.01) {
    for (uint32_t n = 0; n < static_cast<uint32_t>(skip * mRate); n += kBlock)
      Block();
    std::vector<float> out;
    const auto total = static_cast<uint32_t>(seconds * mRate);
    out.reserve(total + kBlock);
    while (out.size() < total) {
      Block();
      EXPECT_EQ(mLeft, mRight) << "both outputs carry the voice";
      out.insert(out.end(), mLeft.begin(), mLeft.end());
    }
    return out;
  }
  double Frequency(double seconds = 1.0) { return ::Norvane::Test::MeasureFrequency(Record(seconds), mRate); }

  float mRate;
  V mVoice;
  std::vector<float> mLeft, mRight;
  std::array<std::vector<float>, V::kNbInputs> mChannels;
  std::array<float*, V::kNbInputs> mInputs{};
};

// Normalised coarse position of a whole number of semitones.
float Coarse(float semitones) { return (60.f + semitones) / 120.f; }

double Rms(const std::vector<float>& x, size_t from = 0, size_t count = 0) {
  count = count == 0 ? x.size() - from : count;
  double sum = 0.0;
  for (size_t i = from; i < from + count; ++i)
    sum += double{x[i]} * x[i];
  return std::sqrt(sum / static_cast<double>(count));
}

TEST(Oscillators, CoarseTuningSetsOscillatorOnesPitch) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (const auto& [coarse, expected] :
       {std::pair{0.5f, 440.0}, std::pair{0.6f, 880.0}, std::pair{Coarse(-12.f), 220.0}}) {
    VoiceRig rig;
    rig.Set(V::kOsc1Coarse, coarse);
    rig.Play(440.f);
    EXPECT_NEAR(rig.Frequency(), expected, expected * 0.001) << "coarse " << coarse;
  }
}

TEST(Oscillators, UntrackedOscillatorTwoIgnoresTheNote) {
  ::Norvane::Test::DenormalFlushScope flush;
  const double expected = 261.62558 * std::exp2((7.0 + 0.5) / 12.0);
  for (float note : {110.f, 440.f, 1500.f}) {
    VoiceRig rig;
    rig.Set(V::kOsc1Volume, 0.f);
    rig.Set(V::kOsc2Volume, 1.f);
    rig.Set(V::kOsc2KeyTrack, 0.f);
    rig.Set(V::kOsc2Coarse, Coarse(7.f));
    rig.SetPlain(V::kOsc2Fine, 0.5f);
    rig.Play(note);
    EXPECT_NEAR(rig.Frequency(), expected, expected * 0.001) << "note " << note;
  }
  // Tracking the note again follows it.
  VoiceRig tracked;
  tracked.Set(V::kOsc1Volume, 0.f);
  tracked.Set(V::kOsc2Volume, 1.f);
  tracked.Play(300.f);
  EXPECT_NEAR(tracked.Frequency(), 300.0, 0.3);
}

TEST(Oscillators, PitchAbove20kHzIsHeldAt20kHz) {
  ::Norvane::Test::DenormalFlushScope flush;
  VoiceRig rig(96000.f);
  rig.Set(V::kOsc1Coarse, 1.f); // +60 semitones
  rig.Play(15000.f);
  const std::vector<float> out = rig.Record(0.5);
  EXPECT_FLOAT_EQ(rig.mVoice.GetOscillatorFrequency(0), 15000.f * 32.f);
  EXPECT_NEAR(::Norvane::Test::MeasureFrequency(out, 96000.0), 20000.0, 20.0);
}

TEST(Oscillators, SyncRepeatsAtOscillatorTwosPeriod) {
  ::Norvane::Test::DenormalFlushScope flush;
  // Oscillator 1 at 300 Hz x 2^(17/12) (about 802 Hz, 5.35 cycles in 320 samples) synced to
  // oscillator 2 at 150 Hz (320 samples).
  for (float sync : {1.f, 0.f}) {
    VoiceRig rig;
    rig.Set(V::kOsc1Waveform, 1.f / 3.f); // saw
    rig.Set(V::kOsc1Coarse, Coarse(17.f));
    rig.Set(V::kOsc2Coarse, Coarse(-12.f));
    rig.Set(V::kSync, sync);
    rig.Play(300.f);
    const std::vector<float> out = rig.Record(0.5, 0.05);
    std::vector<float> difference(out.size() - 320);
    for (size_t i = 0; i < difference.size(); ++i)
      difference[i] = out[i + 320] - out[i];
    const double ratio = Rms(difference) / Rms(out);
    if (sync > 0.5f)
      EXPECT_LT(ratio, 0.02);
    else
      EXPECT_GT(ratio, 0.3);
  }
}

// Frequencies and directions of oscillator 1 (a saw) in the half cycles of a 20 Hz square on
// oscillator 2 that modulates it.
struct FmHalf {
  double frequency;
  bool forward;
};

std::vector<FmHalf> MeasureFm(float amount) {
  VoiceRig rig;
  rig.Set(V::kOsc1Waveform, 1.f / 3.f); // saw
  rig.Set(V::kOsc2Waveform, 2.f / 3.f); // square
  rig.Set(V::kOsc2KeyTrack, 0.f);
  rig.Set(V::kOsc2Coarse, Coarse(-45.f));
  rig.SetPlain(V::kOsc2Fine, 0.5f); // 261.62558 Hz x 2^(-44.5 / 12) = 20 Hz
  rig.Set(V::kFMAmount, amount);
  rig.Play(440.f);
  const std::vector<float> out = rig.Record(0.5, 0.0);
  std::vector<FmHalf> halves;
  // 1200 samples per half cycle; keep clear of the square's edges.
  for (size_t start = 0; start + 1200 <= out.size(); start += 1200) {
    const std::vector<float> window(out.begin() + static_cast<long>(start) + 100,
                                    out.begin() + static_cast<long>(start) + 1100);
    size_t falling = 0;
    for (size_t i = 1; i < window.size(); ++i)
      falling += window[i] < window[i - 1] ? 1 : 0;
    // The voice's saw falls while its phase runs forward.
    halves.push_back({::Norvane::Test::MeasureFrequency(window, 48000.0), falling * 2 > window.size()});
  }
  return halves;
}

TEST(Oscillators, SquareFmSwingsOscillatorOneForwardAndBackward) {
  ::Norvane::Test::DenormalFlushScope flush;
  const std::vector<FmHalf> halves = MeasureFm(0.5f);
  ASSERT_GE(halves.size(), 18u);
  for (size_t h = 0; h < halves.size(); ++h) {
    const bool high = h % 2 == 0; // the square starts high
    EXPECT_NEAR(halves[h].frequency, high ? 2824.0 : 1944.0, 30.0) << "half " << h;
    EXPECT_EQ(halves[h].forward, high) << "half " << h;
  }
  for (const FmHalf& half : MeasureFm(0.f)) {
    EXPECT_NEAR(half.frequency, 440.0, 5.0);
    EXPECT_TRUE(half.forward);
  }
}

TEST(Oscillators, VolumeMappingAndSilenceAtTheLowestVolumes) {
  ::Norvane::Test::DenormalFlushScope flush;
  VoiceRig full;
  full.Play(440.f);
  const double reference = Rms(full.Record(0.5, 0.05));
  VoiceRig half;
  half.Set(V::kOsc1Volume, 0.5f);
  half.Play(440.f);
  EXPECT_NEAR(20.0 * std::log10(Rms(half.Record(0.5, 0.05)) / reference), -12.77, 0.05);

  VoiceRig silent;
  silent.Set(V::kOsc1Volume, 0.f);
  silent.Set(V::kOsc2Volume, 0.f);
  silent.Set(V::kOsc2Waveform, 1.f); // noise
  silent.Play(440.f);
  for (float v : silent.Record(0.2, 0.0))
    ASSERT_EQ(v, 0.f);
}

TEST(Oscillators, EnvelopeTimesAtHalfTravel) {
  ::Norvane::Test::DenormalFlushScope flush;
  VoiceRig rig;
  rig.Set(dsp::ADSR::kAttack, 0.5f);
  rig.Set(dsp::ADSR::kRelease, 0.5f);
  rig.Play(440.f);
  // Sample count until the envelope first meets `done`.
  auto until = [&rig](auto done) {
    for (uint32_t block = 0; block < 4 * 48000 / VoiceRig::kBlock; ++block) {
      rig.Block();
      const float* envelope = rig.mVoice.GetEnvelope();
      for (uint32_t i = 0; i < VoiceRig::kBlock; ++i)
        if (done(envelope[i]))
          return block * VoiceRig::kBlock + i;
    }
    return 0u;
  };
  EXPECT_NEAR(until([](float e) { return e == 1.f; }) / 48000.0, 1.519, 48.0 / 48000.0);
  EXPECT_FALSE(rig.mVoice.IsFinished());
  rig.Release();
  const uint32_t release = until([](float e) { return e == 0.f; });
  EXPECT_NEAR(release / 48000.0, 2.386, 48.0 / 48000.0);
  rig.Block();
  EXPECT_TRUE(rig.mVoice.IsFinished());
  EXPECT_EQ(rig.mLeft, std::vector<float>(VoiceRig::kBlock, 0.f));
}

TEST(Oscillators, ModulationCountsOnlyWithItsMarker) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (float marker : {0.f, dsp::kModulationMarker}) {
    VoiceRig rig;
    rig.Modulate(V::kOsc1CoarseInput, 0.1f, marker);
    rig.Modulate(V::kOsc1VolumeInput, -1.f, marker); // would silence oscillator 1
    rig.Modulate(V::kOsc2VolumeInput, 1.f, marker);  // would make oscillator 2 audible
    rig.Set(V::kOsc2Coarse, Coarse(7.f));
    rig.Play(440.f);
    const std::vector<float> out = rig.Record(0.5);
    if (marker == 0.f)
      EXPECT_NEAR(::Norvane::Test::MeasureFrequency(out, 48000.0), 440.0, 0.44);
    else
      EXPECT_NEAR(::Norvane::Test::MeasureFrequency(out, 48000.0), 440.0 * std::exp2(7.0 / 12.0), 0.7);
  }
}

// Turning points per cycle of a periodic signal, counting only swings larger than `hysteresis`.
double ExtremesPerCycle(const std::vector<float>& x, double cycles, float hysteresis = 0.01f) {
  int extremes = 0;
  int direction = 0;
  float anchor = x[0];
  for (float v : x) {
    if (direction >= 0 && v > anchor) {
      anchor = v;
      direction = 1;
    } else if (direction <= 0 && v < anchor) {
      anchor = v;
      direction = -1;
    } else if (std::fabs(v - anchor) > hysteresis) {
      ++extremes;
      direction = -direction;
      anchor = v;
    }
  }
  return extremes / cycles;
}

TEST(Oscillators, TriangleShapeDrivesTheSineShaper) {
  ::Norvane::Test::DenormalFlushScope flush;
  VoiceRig gentle;
  gentle.Play(100.f);
  const std::vector<float> soft = gentle.Record(0.5, 0.05);
  EXPECT_NEAR(ExtremesPerCycle(soft, 50.0), 2.0, 0.05);
  const float softPeak = std::fabs(
      *std::max_element(soft.begin(), soft.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
  EXPECT_NEAR(softPeak, 1.f, 0.02f);

  VoiceRig folded;
  folded.Set(V::kOsc1Shape, 1.f); // 0.6
  folded.Play(100.f);
  const std::vector<float> hard = folded.Record(0.5, 0.05);
  EXPECT_GT(ExtremesPerCycle(hard, 50.0), 10.0);
  for (float v : hard)
    ASSERT_LE(std::fabs(v), 1.f);
}

TEST(Oscillators, SquareShapeSetsTheDuty) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (const auto& [shape, duty] : {std::pair{0.f, 0.5}, std::pair{0.5f, 0.6425}, std::pair{1.f, 0.785}}) {
    VoiceRig rig;
    rig.Set(V::kOsc1Waveform, 2.f / 3.f);
    rig.Set(V::kOsc1Shape, shape);
    rig.Play(100.f);
    const std::vector<float> out = rig.Record(1.0, 0.05);
    const auto high = std::count_if(out.begin(), out.end(), [](float v) { return v > 0.f; });
    EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(out.size()), duty, 0.01) << "shape " << shape;
  }
}

TEST(Oscillators, NoiseShapeSetsTheColour) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    float shape;  // normalised over 0..0.6
    double slope; // dB per octave
  };
  for (const Case c : {Case{0.f, -6.0}, Case{0.25f / 0.6f, -3.0}, Case{0.5f / 0.6f, 0.0}}) {
    VoiceRig rig;
    rig.Set(V::kOsc1Waveform, 1.f);
    rig.Set(V::kOsc1Shape, c.shape);
    rig.Play(100.f);
    const std::vector<float> noise = rig.Record(4.0, 0.05);
    const ::Norvane::Test::PowerSpectrum spectrum(noise, 48000.0, 13);
    for (double f = 100.0; f * 4.0 <= 5000.0 * 1.01; f *= 2.0) {
      const double step = spectrum.BandDb(2.0 * f, 4.0 * f) - spectrum.BandDb(f, 2.0 * f);
      EXPECT_NEAR(step, c.slope, 1.0) << "shape " << c.shape << " from " << f << " Hz";
    }
  }
}

TEST(Oscillators, ParameterNamesAndTheOutOfRangeReport) {
  V voice;
  auto name = [&voice](uint32_t id) {
    char buffer[256];
    dsp::ParamNameWriter writer(buffer, sizeof(buffer), 1);
    voice.GetParameterName(id, writer);
    return std::string(buffer);
  };
  EXPECT_EQ(name(dsp::ADSR::kAttack), "Oscillators_ADSR_Attack");
  EXPECT_EQ(name(dsp::ADSR::kOutStatePhase), "Oscillators_ADSR_OutStatePhase");
  EXPECT_EQ(name(V::kFrequency), "Oscillators_Frequency");
  EXPECT_EQ(name(V::kFMAmount), "Oscillators_FMAmount");
  EXPECT_EQ(voice.GetParameterCount(), 27u);

  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\naudio_engine debug\n");
  EXPECT_EQ(name(27), "");
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("ModuleContainer::GetParameterName: paramId 27 out of bounds. Accessing 14 "
                                     "additional parameters but only 13 ModuleParam are initialized"));
  EXPECT_EQ(voice.GetParameter(27), 0.f);
  EXPECT_TRUE(voice.SetParameter(27, 0.5f));
}

TEST(Oscillators, TenSecondsOfNotesWithSyncAndFmAllocateNothing) {
  ::Norvane::Test::DenormalFlushScope flush;
  VoiceRig rig;
  rig.Set(V::kOsc1Waveform, 1.f / 3.f);
  rig.Set(V::kOsc2Volume, 0.7f);
  rig.Set(V::kOsc1Shape, 0.5f);
  rig.Set(V::kSync, 1.f);
  rig.Set(V::kFMAmount, 0.3f);
  rig.Set(dsp::ADSR::kRelease, 0.2f);
  rig.Modulate(V::kOsc2ShapeInput, 0.2f);
  rig.Modulate(V::kAttackInput, 0.1f);
  const float notes[] = {110.f, 220.f, 330.f, 523.f, 1760.f};
  bool finite = true;
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t block = 0; block < 10 * 1000; ++block) {
    if (block % 500 == 0) {
      rig.Play(notes[(block / 500) % 5]);
      rig.Set(V::kOsc2Waveform, static_cast<float>((block / 500) % 4) / 3.f);
    }
    if (block % 500 == 300)
      rig.Release();
    if (block % 10 == 0)
      rig.SetPlain(V::kFrequency, notes[(block / 500) % 5] * (1.f + 0.01f * static_cast<float>(block % 50) / 50.f));
    rig.Block();
    for (float v : rig.mLeft)
      finite = finite && std::isfinite(v);
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_TRUE(finite);
}

} // namespace
} // namespace Norvane::Processor
