#pragma once

// Three-band split of a mono or stereo signal with two fourth-order Linkwitz-Riley crossovers
// (each path two identical second-order Butterworth sections). Crossover A splits low from mid,
// crossover B mid from high; the high band is taken from the input itself. Either crossover can
// be switched off: without A the mid band starts as the input, without B nothing is split off
// at the top.
//
// Outputs: 0/1 low (left, right), 2/3 mid, 4/5 high. In mono only the left outputs are written.

#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

class MultibandSplitter : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 5;
  enum Param : uint32_t { kLowMidCrossover = 0, kMidHighCrossover, kLowOnOff, kHighOnOff, kStereo };

  // Direct form I, one state set per channel.
  struct Section {
    float mB0 = 0.f, mB1 = 0.f, mB2 = 0.f, mA1 = 0.f, mA2 = 0.f;
    struct State {
      float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
    } mState[2];

    float Tick(float x, uint32_t channel) {
      State& s = mState[channel];
      const float y = mB0 * x + mB1 * s.mX1 + mB2 * s.mX2 - mA1 * s.mY1 - mA2 * s.mY2;
      s.mX2 = s.mX1;
      s.mX1 = x;
      s.mY2 = s.mY1;
      s.mY1 = y;
      return y;
    }
  };

  struct Crossover {
    Section mLowPass[2];
    Section mHighPass[2];

    void ClearStates();
    void SetFrequency(float frequency, float sampleRate);
  };

  explicit MultibandSplitter(std::string name = "MultibandSplitter");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  const Crossover& GetCrossoverA() const { return mCrossoverA; }
  const Crossover& GetCrossoverB() const { return mCrossoverB; }

private:
  Crossover mCrossoverA;
  Crossover mCrossoverB;
  float mSampleRate = 1.f;
  int32_t mChannelCount = 2;
  bool mCrossoverAOn = true;
  bool mCrossoverBOn = true;
};

} // namespace Norvane::dsp
