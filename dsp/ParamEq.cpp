#include "dsp/ParamEq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
// Cutoffs stay below Nyquist (an owner may widen the range, or run at a low rate), and Q above
// 0, so that the filter stays stable and finite.
constexpr float kMaxNormalizedFrequency = 0.49f;
constexpr float kMinQ = 1e-3f;

float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  const float* modulation = ActiveModulationInput(context, input);
  return modulation != nullptr ? param.GetModulated(modulation[0]) : param.GetPlain();
}

// A band parameter's name: the stem and the band number from 1.
std::string Numbered(std::string_view stem, uint32_t number) {
  std::string name(stem);
  name += std::to_string(number);
  return name;
}

bool IsShelfOrPeak(int32_t mode) { return mode >= 3 && mode <= 5; }

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

} // namespace

template <uint32_t Bands>
ParamEq<Bands>::ParamEq(std::string name) : UnitModule(std::move(name), 3 + 3 * Bands, 2, kParamCount) {
  AddParameter(ModuleParam("Stereo", 2u, 0.f, 1.f));
  AddParameter(ModuleParam("Scale"));
  AddParameter(ModuleParam("SmoothOn"));
  for (uint32_t b = 0; b < Bands; ++b)
    AddParameter(ModuleParam(Numbered("On", b + 1), 2u, 0.f, 1.f));
  for (uint32_t b = 0; b < Bands; ++b)
    AddParameter(ModuleParam(Numbered("Mode", b + 1), 6u, 0.f, 1.f));
  for (uint32_t b = 0; b < Bands; ++b)
    AddParameter(ModuleParam(Numbered("Gain", b + 1), kLinear, -20.f, 20.f, 1.f));
  for (uint32_t b = 0; b < Bands; ++b)
    AddParameter(ModuleParam(Numbered("Cutoff", b + 1), kLinear, 20.f, 20000.f, 1.f));
  for (uint32_t b = 0; b < Bands; ++b)
    AddParameter(ModuleParam(Numbered("Q", b + 1), kLinear, 0.1f, 20.f, 1.f));
  for (uint32_t b = 0; b < Bands; ++b) {
    mGainSmoothers[b] = SmootherLPF(0.02);
    mFrequencySmoothers[b] = SmootherLPF(0.02);
    mDampingSmoothers[b] = SmootherLPF(0.05);
  }
  SetParameter(kStereo, 1.f);
}

template <uint32_t Bands>
void ParamEq<Bands>::OnPrepare(float sampleRate, uint32_t blockSize) {
  mReciprocal = 1.f / sampleRate;
  for (uint32_t b = 0; b < Bands; ++b) {
    mBands[b].Prepare(blockSize);
    // Advanced once per block.
    mGainSmoothers[b].SetSampleRate(sampleRate, blockSize);
    mFrequencySmoothers[b].SetSampleRate(sampleRate, blockSize);
    mDampingSmoothers[b].SetSampleRate(sampleRate, blockSize);
  }
}

template <uint32_t Bands>
void ParamEq<Bands>::OnReset(bool /*markChanged*/) {
  for (ParamEqBand& band : mBands)
    band.ClearState();
}

template <uint32_t Bands>
float ParamEq<Bands>::BandGain(uint32_t band, const ProcessContext& context) {
  return std::pow(10.f, mGainScale * 0.025f * ModulatedPlain(mParams[kGain + band], context, kGainInput + band));
}

template <uint32_t Bands>
float ParamEq<Bands>::BandFrequency(uint32_t band, const ProcessContext& context) {
  const float f = ModulatedPlain(mParams[kCutoff + band], context, kCutoffInput + band) * mReciprocal;
  return f < kMaxNormalizedFrequency ? (f > 0.f ? f : 0.f) : kMaxNormalizedFrequency;
}

template <uint32_t Bands>
float ParamEq<Bands>::BandDamping(uint32_t band, const ProcessContext& context) {
  const float q = ModulatedPlain(mParams[kQ + band], context, kQInput + band);
  return 1.f / (q > kMinQ ? q : kMinQ);
}

template <uint32_t Bands>
bool ParamEq<Bands>::UpdateParameters(ProcessContext& context) {
  if (IsChanged(kStereo)) {
    mStereo = mParams[kStereo].GetNormalized() > 0.5f;
    for (ParamEqBand& band : mBands)
      band.ClearState();
  }
  const float scale = ModulatedPlain(mParams[kScale], context, kScaleInput);
  if (scale != mGainScale)
    mGainScale = scale;
  if (IsChanged(kSmoothOn))
    mSmoothing = mParams[kSmoothOn].GetPlain() > 0.5f;

  if (mFirstBlock) {
    for (uint32_t b = 0; b < Bands; ++b) {
      mDampingSmoothers[b].Jump(BandDamping(b, context));
      mGainSmoothers[b].Jump(BandGain(b, context));
      mFrequencySmoothers[b].Jump(BandFrequency(b, context));
    }
  }

  for (uint32_t b = 0; b < Bands; ++b) {
    if (IsChanged(kOn + b)) {
      mOn[b] = mParams[kOn + b].GetNormalized() > 0.5f;
      mBands[b].ClearState();
    }
    const bool modeChanged = IsChanged(kMode + b);
    if (modeChanged) {
      // Held to the six modes whatever range an owner gives the parameter.
      const float plain = mParams[kMode + b].GetPlain();
      mModes[b] = plain >= 5.f ? 5 : (plain >= 1.f ? static_cast<int32_t>(plain) : 0);
    }
    const int32_t mode = mModes[b];
    float gain = 0.f;
    float frequency;
    float damping;
    if (mSmoothing) {
      if (IsShelfOrPeak(mode)) {
        const float target = BandGain(b, context);
        if (modeChanged)
          mGainSmoothers[b].Jump(target);
        else
          mGainSmoothers[b].SetTarget(target);
        gain = mGainSmoothers[b].Next();
      }
      mFrequencySmoothers[b].SetTarget(BandFrequency(b, context));
      frequency = mFrequencySmoothers[b].Next();
      mDampingSmoothers[b].SetTarget(BandDamping(b, context));
      damping = mDampingSmoothers[b].Next();
    } else {
      if (IsShelfOrPeak(mode))
        gain = BandGain(b, context);
      frequency = BandFrequency(b, context);
      damping = BandDamping(b, context);
    }
    mBands[b].Set(mode, gain, frequency, damping);
    mBands[b].Ramp();
  }
  return true;
}

template <uint32_t Bands>
bool ParamEq<Bands>::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* in0 = Channel(context.mInputs, context.mNbInputs, 0);
  float* out0 = Channel(context.mOutputs, context.mNbOutputs, 0);
  if (in0 == nullptr || out0 == nullptr || frames == 0)
    return true;
  // The right channel runs only when both its buffers exist.
  const float* in1 = Channel(context.mInputs, context.mNbInputs, 1);
  float* out1 = Channel(context.mOutputs, context.mNbOutputs, 1);
  const bool stereo = mStereo && in1 != nullptr && out1 != nullptr;

  bool anyOn = false;
  for (uint32_t b = 0; b < Bands; ++b)
    anyOn = anyOn || mOn[b];
  if (!anyOn) {
    if (out0 != in0)
      std::memmove(out0, in0, frames * sizeof(float));
    if (stereo && out1 != in1)
      std::memmove(out1, in1, frames * sizeof(float));
    return true;
  }

  // A block longer than the prepared one runs as consecutive blocks sharing this update.
  const uint32_t length = mBands[0].GetBlockLength();
  if (length == 0)
    return true;
  for (uint32_t offset = 0; offset < frames; offset += length) {
    const uint32_t count = std::min(length, frames - offset);
    if (offset > 0) {
      for (ParamEqBand& band : mBands)
        band.Ramp();
    }
    bool first = true;
    for (uint32_t b = 0; b < Bands; ++b) {
      if (!mOn[b])
        continue;
      if (stereo) {
        const float* sources[2] = {(first ? in0 : out0) + offset, (first ? in1 : out1) + offset};
        float* destinations[2] = {out0 + offset, out1 + offset};
        mBands[b].ProcessStereo(sources, destinations, count);
      } else {
        mBands[b].Process((first ? in0 : out0) + offset, out0 + offset, count, 0);
      }
      first = false;
    }
  }
  return true;
}

template class ParamEq<5>;

} // namespace Norvane::dsp
