#include "processor/BodeDozadaz.h"

#include "dsp/ParamNameLists.h"
#include "processor/PairedChildren.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <xmmintrin.h>

namespace Norvane::Processor {

BodeDozadaz::BodeDozadaz(std::string name) : Base(std::move(name), 11, 6) {
  for (std::string_view ownName : dsp::ParamNames::BodeDozadaz)
    AddParameter(dsp::ModuleParam{std::string(ownName)});
}

void BodeDozadaz::OnPrepare(float sampleRate, uint32_t blockSize) {
  mBlockSize = blockSize;
  const size_t length = blockSize == 0 ? 4u : ((blockSize - 1) & ~3u) + 4u;
  if (2 * length < mGains.Capacity())
    mGains.Reallocate(2 * length);
  mGains.Resize(2 * length);
  mSineGains = mGains.Data();
  mCosineGains = mSineGains + length;
  mCosine.SetSampleRate(sampleRate, 1);
  mSine.SetSampleRate(sampleRate, 1);
}

void BodeDozadaz::OnReset(bool /*markChanged*/) {
  Publish(kCarrierPreampOverloadLED, 0.f);
  Publish(kPreampOverloadLED, 0.f);
}

bool BodeDozadaz::UpdateParameters(dsp::ProcessContext& context) {
  const float* modulation = dsp::ActiveModulationInput(context, kWetModulationInput);
  const float wet = modulation != nullptr ? mParams[kWet].GetModulated(modulation[0]) : mParams[kWet].GetPlain();
  const float theta = wet * 1.5707964f;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  if (mFirstBlock) {
    mCosine.Jump(c);
    mSine.Jump(s);
  }
  mCosine.SetTarget(c);
  mSine.SetTarget(s);
  return true;
}

bool BodeDozadaz::Process(dsp::ProcessContext& context) {
  if (mSineGains == nullptr || context.mInputs == nullptr || context.mOutputs == nullptr ||
      context.mAuxInputs == nullptr)
    return true;
  float** in = context.mInputs;
  float** out = context.mOutputs;
  const uint32_t frames = context.mNbFrames;
  float* channelIn[2][10];
  float* channelOut[2][3];
  dsp::ProcessContext channelContext[2];
  for (uint32_t k = 0; k < 2; ++k) {
    const std::array<float*, 10> inputs = {in[k], context.mAuxInputs[k], in[2], in[3], in[5],
                                           in[6], in[7],                 in[8], in[9], in[10]};
    std::copy(inputs.begin(), inputs.end(), channelIn[k]);
    channelOut[k][0] = out[k];
    channelOut[k][1] = out[2 + k];
    channelOut[k][2] = out[4 + k];
    channelContext[k] = context.WithChannels(channelIn[k], 10, channelOut[k], 3);
  }
  // The two channels step by step side by side, unless one writes where the other reads or
  // writes (then the left channel's whole block comes first, as the channels always ran).
  const std::less<const float*> before;
  const auto overlap = [&](const float* a, const float* b) {
    return a != nullptr && b != nullptr && before(a, b + frames) && before(b, a + frames);
  };
  bool apart = true;
  for (uint32_t k = 0; k < 2; ++k)
    for (const float* written : channelOut[k]) {
      for (const float* read : channelIn[1 - k])
        apart = apart && !overlap(written, read);
      for (const float* other : channelOut[1 - k])
        apart = apart && !overlap(written, other);
    }
  if (apart) {
    RunChildPair(GetChannel(0), channelContext[0], GetChannel(1), channelContext[1], [&] {
      BodeDozadazMono::ProcessPair(GetChannel(0), channelContext[0], GetChannel(1), channelContext[1]);
    });
  } else {
    dsp::RunChild(GetChannel(0), channelContext[0]);
    dsp::RunChild(GetChannel(1), channelContext[1]);
  }

  mSine.ProcessBlock(mSineGains, frames);
  mCosine.ProcessBlock(mCosineGains, frames);
  const __m128 modulatorGain = _mm_set1_ps(kModulatorGain);
  const __m128 vocoderGain = _mm_set1_ps(kVocoderGain);
  const __m128 outputGain = _mm_set1_ps(kOutputGain);
  for (uint32_t k = 0; k < 2; ++k) {
    float* vocoded = out[k];
    const float* modulator = out[4 + k];
    for (uint32_t n = 0; n + 4 <= frames; n += 4) {
      const __m128 dry = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(modulator + n), _mm_loadu_ps(mCosineGains + n)), modulatorGain);
      const __m128 wet = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(vocoded + n), vocoderGain), _mm_loadu_ps(mSineGains + n));
      _mm_storeu_ps(vocoded + n, _mm_mul_ps(_mm_add_ps(dry, wet), outputGain));
    }
  }

  BodeDozadazMono& left = GetChannel(0);
  BodeDozadazMono& right = GetChannel(1);
  Publish(kCarrierPreampOverloadLED, (left.GetCarrierOverload() + right.GetCarrierOverload()) * 0.5f);
  Publish(kPreampOverloadLED, (left.GetProgramOverload() + right.GetProgramOverload()) * 0.5f);
  for (uint32_t b = 0; b < 16; ++b) {
    const float meter = (left.GetBandValues()[b] + right.GetBandValues()[b]) * kBandMeterScale;
    Publish(kBandMeter + b, std::clamp(meter, 0.f, 1.f));
  }
  const float hiss = (left.GetNoiseGateCurrent() + right.GetNoiseGateCurrent()) * kHissLEDScale;
  Publish(kHissLED, std::clamp(hiss, 0.f, 1.f));
  Publish(kBuzzLED, std::clamp((left.GetBuzz() + right.GetBuzz()) * 0.5f, 0.f, 1.f));
  return true;
}

} // namespace Norvane::Processor
