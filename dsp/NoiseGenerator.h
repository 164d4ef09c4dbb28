#pragma once

// Six colours of noise from one xorshift white source: rising (differentiated), white, pink,
// brown, darker (pink then integrated) and a variable colour that morphs from brown (0) through
// pink (0.25) and white (0.5) to the rising noise (1). Input 0 optionally moves the colour.

#include "dsp/RandomSeed.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>

namespace Norvane::dsp {

class NoiseGenerator : public UnitModule {
public:
  static constexpr uint32_t kNoiseType = 0;
  static constexpr uint32_t kNoiseColor = 1;
  static constexpr uint32_t kParamCount = 2;
  static constexpr uint32_t kColorModulationInput = 0;
  static constexpr uint32_t kMaxPinkBands = 12;

  enum Type : int32_t { kRising = 0, kWhite = 1, kPink = 2, kBrown = 3, kDarker = 4, kVariable = 5 };

  NoiseGenerator();

  // Restarts the white source from `seed` (0 is replaced by a fixed non-zero state).
  void SetSeed(uint32_t seed) { mState.value = seed != 0 ? seed : XorShift32::kZeroSeedReplacement; }
  uint32_t GetSeed() const { return mState.value; }
  uint32_t GetPinkBandCount() const { return mPinkBandCount; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

private:
  void ClearFilters();
  float Pink(float white);
  float Brown(float white);
  float Rising(float white);

  // Xorshift state: the clock mixed with an instance count, so that generators built in the same
  // microsecond differ; a copy draws a fresh seed rather than running in step with its source.
  struct State {
    State() = default;
    State(const State&) {}
    State& operator=(const State&) { return *this; }
    uint32_t value = NewRandomSeed();
  };
  State mState;
  int32_t mType = 0;
  float mColor = 0.f;
  std::array<float, kMaxPinkBands> mPinkCoefficients{};
  std::array<float, kMaxPinkBands> mPinkStates{};
  std::array<float, kMaxPinkBands> mPinkGains{};
  uint32_t mPinkBandCount = 0;
  float mPinkNormalization = 1.f;
  float mBrownSum = 0.f;
  float mBrownB = 0.f, mBrownA = 0.f, mBrownState = 0.f;
  float mIntegratorGain = 0.f;
  float mPreviousInput = 0.f;
  float mLpB0 = 0.f, mLpB1 = 0.f, mLpB2 = 0.f, mLpA1 = 0.f, mLpA2 = 0.f;
  float mLpZ1 = 0.f, mLpZ2 = 0.f;
  float mRisingGain = 0.f;
  float mDarkerGain = 0.f;
};

} // namespace Norvane::dsp
