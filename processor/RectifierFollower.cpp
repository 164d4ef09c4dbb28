#include "processor/RectifierFollower.h"

#include "basictools/CException.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "processor/RectifierKernel.h"

#include <cmath>
#include <span>
#include <string_view>

namespace Norvane::Processor {

namespace {

struct Circuit {
  float positiveGain;  // rectifier gain for a positive sample
  float negativeGain;  // for a zero or negative one
  float bias;          // bias conductance h
  float resistance;    // R
  float firstStage;    // angle numerator of the first stage
  float secondStage;   // frequency numerator of the second stage
  float secondDamping; // its damping
};

constexpr Circuit kCircuits[2] = {
    {-2.501e-5f, 2.481e-5f, 0.00099900097f, 40200.f, 56.535503f, 48.621662f, 0.6855655f},  // 18 Hz, 7.7 Hz
    {-4.988e-5f, 4.994e-5f, 0.00049875112f, 20000.f, 249.99998f, 306.4545f, 0.6741998f},   // 79.6 Hz, 48.8 Hz
};

constexpr double kMinTime = 1e-12;

// The smoother time that gives a time constant of `seconds` with one step per sample.
void SetTimeConstant(dsp::SmootherLPF& smoother, float seconds) {
  const double time = static_cast<double>(5.f * seconds);
  smoother.mTime = time > kMinTime ? time : kMinTime;
  smoother.UpdateCoefficients();
}

void ConfigureTimes(dsp::UnitModule& module) {
  module.GetParam(RectifierFollower::kAttack)
      .Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.001f, 1.f, 7.f, 0.5f, false);
  module.GetParam(RectifierFollower::kRelease)
      .Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.01f, 30.f, 7.f, 0.5f, false);
  module.SetParametersChanged(true);
}

} // namespace

RectifierFollower::RectifierFollower(int32_t variant, std::string name)
    : dsp::UnitModule(std::move(name), 1, 2, std::span<const std::string_view>(dsp::ParamNames::RectifierFollower)),
      mVariant(variant) {
  if (variant != 1 && variant != 2)
    NV_THROW("RectifierFollower: unknown circuit variant " + std::to_string(variant));
  ConfigureTimes(*this);
}

void RectifierFollower::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  mSampleRate = sampleRate;
  mAttackSmoother.SetSampleRate(sampleRate, 1);
  mReleaseSmoother.SetSampleRate(sampleRate, 1);

  const Circuit& circuit = kCircuits[mVariant - 1];
  mPositiveGain = circuit.positiveGain;
  mNegativeGain = circuit.negativeGain;
  mBias = circuit.bias;
  mResistance = circuit.resistance;

  const float t = std::tan(circuit.firstStage / sampleRate);
  const float g = 1.f / (t + 1.f);
  mB0 = mB1 = g * t;
  mA1 = -((1.f - t) * g);

  const float w0 = circuit.secondStage / sampleRate;
  const float cosW0 = std::cos(w0);
  const float alpha = std::sin(w0) * circuit.secondDamping;
  const float m = 1.f / (alpha + 1.f);
  mC0 = (1.f - cosW0) * 0.5f * m;
  mC1 = (1.f - cosW0) * m;
  mC2 = mC0;
  mD1 = cosW0 * -2.f * m;
  mD2 = (1.f - alpha) * m;
  ++mCoefficientSerial;
}

void RectifierFollower::OnReset(bool /*markChanged*/) {
  mU1 = mQ1 = 0.f;
  mX1 = mX2 = mY1 = mY2 = 0.f;
  mEnvelope = 0.f;
  mAttackSmoother.Jump(0.f);
  mReleaseSmoother.Jump(0.f);
  mRising = false;
  mBlockValue = 0.f;
}

bool RectifierFollower::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kAttack)) {
    SetTimeConstant(mAttackSmoother, mParams[kAttack].GetPlain());
    ++mCoefficientSerial;
  }
  if (IsChanged(kRelease)) {
    SetTimeConstant(mReleaseSmoother, mParams[kRelease].GetPlain());
    ++mCoefficientSerial;
  }
  return true;
}



void RectifierFollower::LoadCoefficients(RectifierLanes& lanes, uint32_t lane) const {
  lanes.positiveGain[lane] = mPositiveGain;
  lanes.negativeGain[lane] = mNegativeGain;
  lanes.biasTerm[lane] = (mA1 + 1.f) * mBias * -15.f;
  lanes.b0[lane] = mB0;
  lanes.b1[lane] = mB1;
  lanes.resistance[lane] = mResistance;
  lanes.a1[lane] = mA1;
  lanes.c0[lane] = mC0;
  lanes.c1[lane] = mC1;
  lanes.c2[lane] = mC2;
  lanes.d1[lane] = mD1;
  lanes.d2[lane] = mD2;
  lanes.attack[lane] = mAttackSmoother.mCoefficient;
  lanes.release[lane] = mReleaseSmoother.mCoefficient;
}



bool RectifierFollower::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* in = (context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr;
  float* envelopeOut = (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr;
  float* levelOut = (context.mOutputs != nullptr && context.mNbOutputs > 1) ? context.mOutputs[1] : nullptr;

  // The steps of the sixteen-band bank on one band.
  const RectifierKernel::StageCoefficients<float> k{mPositiveGain, mNegativeGain, (mA1 + 1.f) * mBias * -15.f,
                                                    mB0,           mB1,           mResistance,
                                                    mA1,           mC0,           mC1,
                                                    mC2,           mD1,           mD2};
  const RectifierKernel::FollowerCoefficients<double> times{mAttackSmoother.mCoefficient,
                                                            mReleaseSmoother.mCoefficient};
  RectifierKernel::StageState<float> stage{mU1, mQ1, mX1, mX2, mY1, mY2};
  RectifierKernel::FollowerState<double, bool> follower{SteppingCurrent(), static_cast<double>(mEnvelope), mRising};
  for (uint32_t n = 0; n < frames; ++n) {
    const float level = RectifierKernel::Level(k, stage, in != nullptr ? in[n] : 0.f);
    const float envelope = RectifierKernel::Follow<float>(times, follower, static_cast<double>(level));
    if (envelopeOut != nullptr)
      envelopeOut[n] = envelope;
    if (levelOut != nullptr)
      levelOut[n] = level;
  }
  mU1 = stage.u1;
  mQ1 = stage.q1;
  mX1 = stage.x1;
  mX2 = stage.x2;
  mY1 = stage.y1;
  mY2 = stage.y2;
  mEnvelope = static_cast<float>(follower.envelope);
  SetSteppingCurrent(follower.current, follower.rising);
  if (frames > 0 && envelopeOut != nullptr)
    mBlockValue = envelopeOut[0];
  return true;
}

// ---- Hiss/buzz variant

RectifierFollowerHissBuzz::RectifierFollowerHissBuzz() : dsp::UnitModule("RectifierFollowerHissBuzz", 1, 1, uint32_t{0}) {}

void RectifierFollowerHissBuzz::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  const float t = std::tan(249.99998f / sampleRate);
  const float g = 1.f / (t + 1.f);
  mB0 = mB1 = g * t;
  mA1 = -((1.f - t) * g);

  const float w0 = 636.4909f / sampleRate; // 101.30 Hz
  const float cosW0 = std::cos(w0);
  const float alpha = std::sin(w0) * 0.7141428f;
  mC1 = 1.f - cosW0;
  mC0 = mC2 = mC1 * 0.5f;
  mD1 = cosW0 * -2.f;
  mA0 = alpha + 1.f;
  mD2 = 1.f - alpha;
}

void RectifierFollowerHissBuzz::OnReset(bool /*markChanged*/) { mU1 = mQ1 = mX1 = mX2 = mY1 = mY2 = 0.f; }

[[gnu::always_inline]] inline float RectifierFollowerHissBuzz::Step(State& s, float x) const {
  const float u = x * (x > 0.f ? -4.988e-5f : 4.994e-5f);
  const float q = mB1 * s.u1 * -20000.f - mB0 * u * 20000.f - mA1 * s.q1;
  s.u1 = u;
  s.q1 = q;
  const float y = (((mC1 * s.x1 + mC0 * q) + mC2 * s.x2) - mD1 * s.y1 - mD2 * s.y2) / mA0;
  s.x2 = s.x1;
  s.x1 = q;
  s.y2 = s.y1;
  s.y1 = y;
  return y;
}

bool RectifierFollowerHissBuzz::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* in = (context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr;
  float* out = (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr;
  State s{mU1, mQ1, mX1, mX2, mY1, mY2};
  for (uint32_t n = 0; n < frames; ++n) {
    const float y = Step(s, in != nullptr ? in[n] : 0.f);
    if (out != nullptr)
      out[n] = y;
  }
  mU1 = s.u1;
  mQ1 = s.q1;
  mX1 = s.x1;
  mX2 = s.x2;
  mY1 = s.y1;
  mY2 = s.y2;
  return true;
}

template <size_t N>
void RectifierFollowerHissBuzz::ProcessTogether(const std::array<RectifierFollowerHissBuzz*, N>& followers,
                                                const std::array<const float*, N>& inputs,
                                                const std::array<float*, N>& outputs, uint32_t frames) {
  std::array<State, N> states;
  for (size_t k = 0; k < N; ++k) {
    const RectifierFollowerHissBuzz& f = *followers[k];
    states[k] = {f.mU1, f.mQ1, f.mX1, f.mX2, f.mY1, f.mY2};
  }
  for (uint32_t n = 0; n < frames; ++n) {
    for (size_t k = 0; k < N; ++k) {
      const float y = followers[k]->Step(states[k], inputs[k] != nullptr ? inputs[k][n] : 0.f);
      if (outputs[k] != nullptr)
        outputs[k][n] = y;
    }
  }
  for (size_t k = 0; k < N; ++k) {
    RectifierFollowerHissBuzz& f = *followers[k];
    const State& s = states[k];
    f.mU1 = s.u1, f.mQ1 = s.q1, f.mX1 = s.x1, f.mX2 = s.x2, f.mY1 = s.y1, f.mY2 = s.y2;
  }
}

template void RectifierFollowerHissBuzz::ProcessTogether<2>(const std::array<RectifierFollowerHissBuzz*, 2>&,
                                                            const std::array<const float*, 2>&,
                                                            const std::array<float*, 2>&, uint32_t);
template void RectifierFollowerHissBuzz::ProcessTogether<4>(const std::array<RectifierFollowerHissBuzz*, 4>&,
                                                            const std::array<const float*, 4>&,
                                                            const std::array<float*, 4>&, uint32_t);

} // namespace Norvane::Processor
