#include "processor/Preamps.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace Norvane::Processor {

namespace {

struct Channels {
  const float* in;
  float* out;
};

Channels MainChannels(const dsp::ProcessContext& context) {
  return {(context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr,
          (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr};
}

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
  const auto [in, out] = MainChannels(context);
  const uint32_t frames = context.mNbFrames;
  if (mA0 == 0.f) { // not prepared
    Silence(out, frames);
    return true;
  }
  float x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
  for (uint32_t n = 0; n < frames; ++n) {
    const float x = kInputScale * (in != nullptr ? in[n] : 0.f);
    const float g = mGainSmoother.Next();
    // The level scales only the feed-forward sum.
    const float y = (g * kStageGain * (mB0 * x + mB1 * x1 + mB2 * x2) - mA1 * y1 - mA2 * y2) / mA0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    if (out != nullptr)
      out[n] = y;
  }
  mX1 = x1;
  mX2 = x2;
  mY1 = y1;
  mY2 = y2;
  UpdateOverload(out, frames);
  return true;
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
  const auto [in, out] = MainChannels(context);
  const uint32_t frames = context.mNbFrames;
  float x1 = mX1, u1 = mU1, r1 = mR1;
  for (uint32_t n = 0; n < frames; ++n) {
    const float x = kInputScale * (in != nullptr ? in[n] : 0.f);
    const float g = mGainSmoother.Next();
    const float u = g * (mC1 * x - mC1 * x1) - mA1 * u1;
    const float r = kSecondStageGain * (mC2 * u - mC2 * u1) - mA1b * r1;
    x1 = x;
    u1 = u;
    // The limited value is also the recursion's memory.
    r1 = r < -kRail ? -kRail : (r > kRail ? kRail : r);
    if (out != nullptr)
      out[n] = r1;
  }
  mX1 = x1;
  mU1 = u1;
  mR1 = r1;
  UpdateOverload(out, frames);
  return true;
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
  const auto [in, out] = MainChannels(context);
  const uint32_t frames = context.mNbFrames;
  if (mA0 == 0.f) { // not prepared
    Silence(out, frames);
    return true;
  }
  float x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
  for (uint32_t n = 0; n < frames; ++n) {
    const float x = in != nullptr ? in[n] : 0.f;
    const float y = (mB0 * x + mB1 * x1 + mB2 * x2 - mA1 * y1 - mA2 * y2) / mA0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    if (out != nullptr)
      out[n] = y;
  }
  mX1 = x1;
  mX2 = x2;
  mY1 = y1;
  mY2 = y2;
  return true;
}

} // namespace Norvane::Processor
