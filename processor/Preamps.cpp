#include "processor/Preamps.h"

#include "processor/PreampBlocks.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "processor/PairedChildren.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace Norvane::Processor {

namespace {

void Silence(float* out, uint32_t frames) {
  if (out != nullptr && frames > 0)
    std::memset(out, 0, size_t{frames} * sizeof(float));
}

} // namespace

// ---- Shared level and meter

PreampBase::PreampBase(std::string name, std::string_view levelName)
    : dsp::UnitModule(std::move(name), 2, 1, kParamCount) {
  dsp::ModuleParam level{std::string(levelName)};
  level.Configure(MappingTools::PotardMappingUtils::kMappingExp, -75.f, 0.f, -3.f, 0.5f, false);
  AddParameter(std::move(level));
  SetParametersChanged(true);
}

void PreampBase::PrepareSmoothers(float sampleRate, uint32_t blockSize) {
  mGainSmoother.SetSampleRate(sampleRate, 1);
  mMeterSmoother.SetSampleRate(sampleRate, blockSize);
}

bool PreampBase::UpdateParameters(dsp::ProcessContext& context) {
  const float* modulation = dsp::ActiveModulationInput(context, kLevelModulationInput);
  const float level = modulation != nullptr ? mParams[kLevel].GetModulated(modulation[0]) : mParams[kLevel].GetPlain();
  const float gain = std::pow(10.f, 0.05f * level);
  if (mFirstBlock)
    mGainSmoother.Jump(gain);
  mGainSmoother.SetTarget(gain);
  return true;
}

float PreampBase::PeakMagnitude(const float* samples, uint32_t count) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const uint32_t vectorCount = count & ~3u;
  float peak = 0.f;
  if (vectorCount > 0) {
    __m128 lanes = _mm_setzero_ps();
    for (uint32_t i = 0; i < vectorCount; i += 4)
      lanes = _mm_max_ps(lanes, _mm_and_ps(_mm_loadu_ps(samples + i), absMask));
    alignas(16) float values[4];
    _mm_store_ps(values, lanes);
    peak = std::fmax(std::fmax(values[0], values[1]), std::fmax(values[2], values[3]));
  }
  for (uint32_t i = vectorCount; i < count; ++i)
    peak = std::fmax(peak, std::fabs(samples[i]));
  return peak;
}

void PreampBase::UpdateOverload(const float* output, uint32_t frames) {
  const float peak = output != nullptr ? PeakMagnitude(output, frames) : 0.f;
  const float excess = peak > kOverloadThreshold ? peak - kOverloadThreshold : 0.f;
  mMeterSmoother.SetTarget(excess);
  const float reading = mMeterSmoother.Next();
  mOverload = reading > 0.f ? (reading < 1.f ? reading : 1.f) : 0.f;
}

void PreampBase::ResetOverload() {
  mOverload = 0.f;
  mMeterSmoother.Jump(0.f);
}

// ---- Program preamp

Preamp::Preamp(std::string name) : PreampBase(std::move(name), dsp::ParamNames::Preamp[0]) {}

void Preamp::OnPrepare(float sampleRate, uint32_t blockSize) {
  PrepareSmoothers(sampleRate, blockSize);
  // The cookbook high-pass at 4.8 Hz, Q 0.32.
  const float w = 6.2831855f * 4.8f / sampleRate;
  const float s = std::sin(w);
  const float c = std::cos(w);
  const float alpha = s * (0.5f / 0.32f);
  mB0 = mB2 = (1.f + c) * 0.5f;
  mB1 = -(1.f + c);
  mA0 = 1.f + alpha;
  mA1 = -2.f * c;
  mA2 = 1.f - alpha;
}

void Preamp::OnReset(bool /*markChanged*/) {
  mX1 = mX2 = mY1 = mY2 = 0.f;
  ResetOverload();
}

bool Preamp::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (mA0 == 0.f) { // not prepared
    Silence(PreampChannels::Of(context).out, frames);
    return true;
  }
  Block block(*this, context);
  for (uint32_t n = 0; n < frames; ++n)
    block.Step(n);
  block.Finish(frames);
  return true;
}

void Preamp::ProcessPair(Preamp& a, dsp::ProcessContext& ca, Preamp& b, dsp::ProcessContext& cb) {
  if (!a.IsPrepared() || !b.IsPrepared() || ca.mNbFrames != cb.mNbFrames) {
    a.Process(ca);
    b.Process(cb);
    return;
  }
  Block blockA(a, ca), blockB(b, cb);
  StepTogether(blockA, blockB, ca.mNbFrames);
  blockA.Finish(ca.mNbFrames);
  blockB.Finish(cb.mNbFrames);
}

// ---- Carrier preamp

CarrierPreamp::CarrierPreamp(std::string name) : PreampBase(std::move(name), dsp::ParamNames::CarrierPreamp[0]) {}

void CarrierPreamp::OnPrepare(float sampleRate, uint32_t blockSize) {
  PrepareSmoothers(sampleRate, blockSize);
  const float t1 = std::tan(49.998447f / sampleRate); // 15.9 Hz
  mC1 = 1.f / (1.f + t1);
  mA1 = -(1.f - t1) * mC1;
  const float t2 = std::tan(54.946457f / sampleRate); // 17.5 Hz
  mC2 = 1.f / (1.f + t2);
  mA1b = -(1.f - t2) * mC2;
}

void CarrierPreamp::OnReset(bool /*markChanged*/) {
  mX1 = mU1 = mR1 = 0.f;
  ResetOverload();
}

bool CarrierPreamp::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  Block block(*this, context);
  for (uint32_t n = 0; n < frames; ++n)
    block.Step(n);
  block.Finish(frames);
  return true;
}

void CarrierPreamp::ProcessPair(CarrierPreamp& a, dsp::ProcessContext& ca, CarrierPreamp& b,
                                dsp::ProcessContext& cb) {
  if (ca.mNbFrames != cb.mNbFrames) {
    a.Process(ca);
    b.Process(cb);
    return;
  }
  Block blockA(a, ca), blockB(b, cb);
  StepTogether(blockA, blockB, ca.mNbFrames);
  blockA.Finish(ca.mNbFrames);
  blockB.Finish(cb.mNbFrames);
}

// ---- Analyzer high-pass

PreampAnalyzer::PreampAnalyzer(std::string name) : dsp::UnitModule(std::move(name), 1, 1, uint32_t{0}) {}

void PreampAnalyzer::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  constexpr float kC = 2.2e-8f;
  constexpr float kR1 = 20000.f;
  constexpr float kR2 = 39000.f;
  const float w = 1.f / (std::sqrt(kR1 * kR2) * kC * sampleRate); // 259 Hz
  const float s = std::sin(w);
  const float c = std::cos(w);
  const float alpha = s / std::sqrt(kR2 / kR1);
  mB0 = mB2 = (1.f + c) * 0.5f;
  mB1 = -(1.f + c);
  mA0 = 1.f + alpha;
  mA1 = -2.f * c;
  mA2 = 1.f - alpha;
}

void PreampAnalyzer::OnReset(bool /*markChanged*/) { mX1 = mX2 = mY1 = mY2 = 0.f; }

bool PreampAnalyzer::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (mA0 == 0.f) { // not prepared
    Silence(PreampChannels::Of(context).out, frames);
    return true;
  }
  Block block(*this, context);
  for (uint32_t n = 0; n < frames; ++n)
    block.Step(n);
  block.Finish();
  return true;
}

void PreampAnalyzer::ProcessPair(PreampAnalyzer& a, dsp::ProcessContext& ca, PreampAnalyzer& b,
                                 dsp::ProcessContext& cb) {
  if (!a.IsPrepared() || !b.IsPrepared() || ca.mNbFrames != cb.mNbFrames) {
    a.Process(ca);
    b.Process(cb);
    return;
  }
  Block blockA(a, ca), blockB(b, cb);
  StepTogether(blockA, blockB, ca.mNbFrames);
  blockA.Finish();
  blockB.Finish();
}

} // namespace Norvane::Processor
