#include "dsp/Reverb.h"

#include "dsp/CephesCosine.h"
#include "dsp/CephesSine.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Norvane::dsp {

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr uint32_t kWorkBuffers = 7;

} // namespace

Reverb::Reverb(std::string name) : ModuleContainer<DattorroCore>(std::move(name), 11, 2) {
  AddParameter(ModuleParam("LPBandWith", 4, 100.f, 20000.f, 6.f));
  AddParameter(ModuleParam("HPBandWith", 4, 30.f, 10000.f, 6.f));
  AddParameter(ModuleParam("Wet", 1, 0.f, 1.f, 0.f));
  AddParameter(ModuleParam("OutputGain", 1, -20.f, 20.f, 0.f));
  AddParameter(ModuleParam("MSMix", 1, 0.f, 0.5f, 0.f));
  Own(kLPBandWith).SetNormalized(0.9995f);
  Own(kHPBandWith).SetNormalized(0.0005f);
  Own(kWet).SetNormalized(0.5f);
  Own(kOutputGain).SetPlain(0.f);
  Own(kMSMix).SetPlain(0.5f);
}

float Reverb::ModulatedOwn(Param id, const ProcessContext& context, uint32_t input) {
  ModuleParam& param = Own(id);
  const float* channel = ActiveModulationInput(context, input);
  return channel != nullptr ? param.GetModulated(channel[0]) : param.GetPlain();
}

void Reverb::ComputeLowPass(float frequency) {
  // Kept below Nyquist: past it the prewarped pole leaves the unit circle.
  const double f = std::min(static_cast<double>(frequency), 0.49 * mSampleRate);
  mLowPassFrequency = frequency;
  const double k = 1.0 / std::tan(std::numbers::pi * f / mSampleRate);
  mLowPass.mB0 = mLowPass.mB1 = static_cast<float>(1.0 / (1.0 + k));
  mLowPass.mA1 = static_cast<float>((1.0 - k) / (1.0 + k));
}

void Reverb::ComputeHighPass(float frequency) {
  const double f = std::max(static_cast<double>(frequency), 1.0);
  mHighPassFrequency = frequency;
  const double k = mSampleRate / (std::numbers::pi * f);
  mHighPass.mB0 = static_cast<float>(k / (1.0 + k));
  mHighPass.mB1 = -mHighPass.mB0;
  mHighPass.mA1 = static_cast<float>((1.0 - k) / (1.0 + k));
}

void Reverb::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate > 0.f && std::isfinite(sampleRate) ? sampleRate : DattorroCore::kReferenceRate;
  mBlockSize = blockSize;
  mStride = (blockSize + 3u) & ~3u;
  mWetAngleSmoother.SetSampleRate(mSampleRate);
  mWetAngleSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  mWidthSmoother.SetSampleRate(mSampleRate);
  mWidthSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  mGainSmoother.SetSampleRate(mSampleRate, blockSize > 0 ? blockSize : 1u);
  mWork.Resize(static_cast<size_t>(mStride) * kWorkBuffers);
  ComputeLowPass(Own(kLPBandWith).GetPlain());
  ComputeHighPass(Own(kHPBandWith).GetPlain());
}

void Reverb::OnReset(bool /*markChanged*/) {
  mLowPassState[0] = mLowPassState[1] = 0.f;
  mHighPassState[0] = mHighPassState[1] = 0.f;
  const float db = Own(kOutputGain).GetPlain();
  mGainSmoother.Jump(db);
  mGain = static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
  mLowPassModulated = mHighPassModulated = true;
}

bool Reverb::UpdateParameters(ProcessContext& context) {
  if (mFirstBlock) {
    mWetAngleSmoother.Jump(ModulatedOwn(kWet, context, kWetInput) * kQuarterTurn);
    mWidthSmoother.Jump(1.f - 2.f * ModulatedOwn(kMSMix, context, kMSMixInput));
  }
  if (OwnChanged(kOutputGain))
    mGainSmoother.SetTarget(Own(kOutputGain).GetPlain());
  if (!mGainSmoother.IsSettled()) {
    const float db = mGainSmoother.Next();
    mGain = std::pow(10.f, db * 0.05f);
  }

  const bool lowPassActive = ActiveModulationInput(context, kLowPassInput) != nullptr;
  if (lowPassActive || mLowPassModulated || OwnChanged(kLPBandWith))
    ComputeLowPass(ModulatedOwn(kLPBandWith, context, kLowPassInput));
  const bool highPassActive = ActiveModulationInput(context, kHighPassInput) != nullptr;
  if (highPassActive || mHighPassModulated || OwnChanged(kHPBandWith))
    ComputeHighPass(ModulatedOwn(kHPBandWith, context, kHighPassInput));
  mLowPassModulated = lowPassActive;
  mHighPassModulated = highPassActive;
  return true;
}

bool Reverb::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames == 0)
    return true;
  float* outL = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  float* outR = context.mNbOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr;
  const float* inL = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  const float* inR = context.mNbInputs > 1 && context.mInputs != nullptr ? context.mInputs[1] : nullptr;
  if (inR == nullptr)
    inR = inL;
  if (inL == nullptr || frames > mBlockSize) {
    for (float* out : {outL, outR})
      if (out != nullptr)
        std::fill(out, out + frames, 0.f);
    return false;
  }

  BufferAreas areas(mWork.Data(), mWork.Size(), mStride);
  float* angle = areas.Next();
  float* mono = areas.Next();
  float* filteredL = areas.Next();
  float* filteredR = areas.Next();
  float* wetL = areas.Next();
  float* wetR = areas.Next();
  float* width = areas.Next();

  // 1. Band-limit each side, then sum to mono.
  const FirstOrder lp = mLowPass;
  const FirstOrder hp = mHighPass;
  const float* inputs[2] = {inL, inR};
  float* filtered[2] = {filteredL, filteredR};
  for (uint32_t c = 0; c < 2; ++c) {
    float lpState = mLowPassState[c];
    float hpState = mHighPassState[c];
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = inputs[c][i];
      const float low = lp.mB0 * x + lpState;
      lpState = lp.mB1 * x - lp.mA1 * low;
      const float y = hp.mB0 * low + hpState;
      hpState = hp.mB1 * low - hp.mA1 * y;
      filtered[c][i] = y;
    }
    mLowPassState[c] = lpState;
    mHighPassState[c] = hpState;
  }
  for (uint32_t i = 0; i < frames; ++i)
    mono[i] = (filteredL[i] + filteredR[i]) * 0.5f;

  // 2. The core on the mono sum, with its own modulation inputs.
  float* coreInputs[6] = {mono, nullptr, nullptr, nullptr, nullptr, nullptr};
  for (uint32_t k = 0; k < 5; ++k)
    if (kCoreInputs + k < context.mNbInputs && context.mInputs != nullptr)
      coreInputs[1 + k] = context.mInputs[kCoreInputs + k];
  float* coreOutputs[2] = {wetL, wetR};
  ProcessContext coreContext = context.WithChannels(coreInputs, 6, coreOutputs, 2);
  if (!RunChild(GetCore(), coreContext)) {
    std::fill(wetL, wetL + frames, 0.f);
    std::fill(wetR, wetR + frames, 0.f);
  }

  // 3. Wet angle and width.
  mWetAngleSmoother.SetTarget(ModulatedOwn(kWet, context, kWetInput) * kQuarterTurn);
  mWetAngleSmoother.ProcessBlock(angle, frames);
  mWidthSmoother.SetTarget(1.f - 2.f * ModulatedOwn(kMSMix, context, kMSMixInput));
  mWidthSmoother.ProcessBlock(width, frames);

  // 4. Equal-power mix, four frames at a time; a short tail goes through padded scratch lanes.
  const Lanes4 g(mGain);
  const Lanes4 wetGain(kWetGain);
  for (uint32_t i = 0; i < frames; i += 4) {
    const uint32_t count = std::min(4u, frames - i);
    alignas(16) float lanesL[4] = {0.f, 0.f, 0.f, 0.f};
    alignas(16) float lanesR[4] = {0.f, 0.f, 0.f, 0.f};
    const bool whole = count == 4;
    if (!whole) {
      std::copy(inL + i, inL + i + count, lanesL);
      std::copy(inR + i, inR + i + count, lanesR);
    }
    const Lanes4 dryL = Lanes4::Load(whole ? inL + i : lanesL);
    const Lanes4 dryR = Lanes4::Load(whole ? inR + i : lanesR);
    const Lanes4 theta = Lanes4::Load(angle + i);
    const Lanes4 dry = Cos4(theta);
    const Lanes4 wet = wetGain * Sin4(theta);
    const Lanes4 w = Lanes4::Load(width + i);
    const Lanes4 wl = Lanes4::Load(wetL + i);
    const Lanes4 wr = Lanes4::Load(wetR + i);
    const Lanes4 left = g * (dry * dryL + wet * (wl + w * wr));
    const Lanes4 right = g * (dry * dryR + wet * (wr + w * wl));
    if (whole) {
      if (outL != nullptr)
        left.Store(outL + i);
      if (outR != nullptr)
        right.Store(outR + i);
    } else {
      left.Store(lanesL);
      right.Store(lanesR);
      if (outL != nullptr)
        std::copy(lanesL, lanesL + count, outL + i);
      if (outR != nullptr)
        std::copy(lanesR, lanesR + count, outR + i);
    }
  }
  return true;
}

} // namespace Norvane::dsp
