#include "processor/SynthesizerVCABank.h"

#include "processor/VCALanes.h"

#include <array>
#include <xmmintrin.h>

namespace Norvane::Processor {

namespace {

inline __m128 LoadOrZero(const float* channel, uint32_t i) {
  return channel != nullptr ? _mm_loadu_ps(channel + i) : _mm_setzero_ps();
}

// v (v^2 + 27) / (9 v^2 + 27), clamped to -1 .. 1 (reached at |v| = 3).
inline __m128 SoftSaturate(__m128 v) {
  const __m128 v2 = _mm_mul_ps(v, v);
  const __m128 k27 = _mm_set1_ps(27.f);
  const __m128 s = _mm_div_ps(_mm_mul_ps(v, _mm_add_ps(v2, k27)), _mm_add_ps(_mm_mul_ps(_mm_set1_ps(9.f), v2), k27));
  return _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-1.f)), _mm_set1_ps(1.f));
}

} // namespace

void RunVCALanesSse2(const VCALaneChannels& channels, uint32_t frames) {
  // The carriers through the input stage once for the negative and once for the positive
  // polarity (what each VCA computes itself), a stretch of frames at a time; then every band of
  // the stretch from them.
  const __m128 drive[2] = {_mm_set1_ps(-SynthesizerVCA::kPolarityGain * SynthesizerVCA::kDrive),
                           _mm_set1_ps(SynthesizerVCA::kPolarityGain * SynthesizerVCA::kDrive)};
  const __m128 resistance = _mm_set1_ps(SynthesizerVCA::kOutputResistance);
  constexpr uint32_t kStretch = 64;
  alignas(16) float saturated[2][2][kStretch]; // [positive][carrier][frame]
  for (uint32_t start = 0; start < frames; start += kStretch) {
    const uint32_t count = frames - start < kStretch ? frames - start : kStretch;
    for (uint32_t i = 0; i < count; i += 4) {
      const __m128 a = LoadOrZero(channels.carrierA, start + i);
      const __m128 b = LoadOrZero(channels.carrierB, start + i);
      for (uint32_t p = 0; p < 2; ++p) {
        _mm_store_ps(saturated[p][0] + i, SoftSaturate(_mm_mul_ps(drive[p], a)));
        _mm_store_ps(saturated[p][1] + i, SoftSaturate(_mm_mul_ps(drive[p], b)));
      }
    }
    for (uint32_t k = 0; k < VCALaneChannels::kBands; ++k) {
      float* out = channels.outputs[k];
      if (out == nullptr)
        continue;
      const float* a = saturated[channels.positive[k]][0];
      const float* b = saturated[channels.positive[k]][1];
      for (uint32_t i = 0; i < count; i += 4) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_load_ps(b + i), LoadOrZero(channels.controlB[k], start + i)),
                                      _mm_mul_ps(_mm_load_ps(a + i), LoadOrZero(channels.controlA[k], start + i)));
        _mm_storeu_ps(out + start + i, _mm_mul_ps(sum, resistance));
      }
    }
  }
}

void RunVCALanes(const VCALaneChannels& channels, uint32_t frames, VectorPath path) {
  if (path == VectorPath::Avx2 && IsVectorPathSupported(VectorPath::Avx2))
    RunVCALanesAvx2(channels, frames);
  else
    RunVCALanesSse2(channels, frames);
}

SynthesizerVCA::SynthesizerVCA(std::string name, float polarity)
    : dsp::UnitModule(std::move(name), 4, 1, uint32_t{0}), mPolarity(polarity < 0.f ? -1.f : 1.f) {}

bool SynthesizerVCA::Process(dsp::ProcessContext& context) {
  auto channel = [&context](uint32_t index) -> const float* {
    return (context.mInputs != nullptr && index < context.mNbInputs) ? context.mInputs[index] : nullptr;
  };
  float* out = (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr;
  if (out == nullptr)
    return true;
  const float* carrierA = channel(0);
  const float* carrierB = channel(1);
  const float* controlA = channel(2);
  const float* controlB = channel(3);

  const __m128 k = _mm_set1_ps(mPolarity * kPolarityGain * kDrive);
  const __m128 resistance = _mm_set1_ps(kOutputResistance);
  const uint32_t vectorFrames = context.mNbFrames & ~3u;
  for (uint32_t i = 0; i < vectorFrames; i += 4) {
    const __m128 a = SoftSaturate(_mm_mul_ps(k, LoadOrZero(carrierA, i)));
    const __m128 b = SoftSaturate(_mm_mul_ps(k, LoadOrZero(carrierB, i)));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(b, LoadOrZero(controlB, i)), _mm_mul_ps(a, LoadOrZero(controlA, i)));
    _mm_storeu_ps(out + i, _mm_mul_ps(sum, resistance));
  }
  return true;
}

SynthesizerVCABank::SynthesizerVCABank() : SynthesizerVCABank(std::make_index_sequence<kBands>{}) {}

template <size_t... I>
SynthesizerVCABank::SynthesizerVCABank(std::index_sequence<I...>)
    : Base("SynthesizerVCABank", 34, 16,
           [] { return SynthesizerVCA("VCA" + std::to_string(I + 1), I % 2 == 0 ? -1.f : 1.f); }...) {
  mVCAs = {&GetChild<I>()...};
}

bool SynthesizerVCABank::Process(dsp::ProcessContext& context) {
  auto channel = [](float** list, uint32_t count, uint32_t index) {
    return (list != nullptr && index < count) ? list[index] : nullptr;
  };
  float* carrierA = channel(context.mInputs, context.mNbInputs, kCarrierA);
  float* carrierB = channel(context.mInputs, context.mNbInputs, kCarrierB);

  // Every VCA takes its update first (they always accept and take four inputs and one output).
  std::array<BufferUse, 3 * kBands + 2> uses;
  bool updated = true;
  for (uint32_t k = 0; k < kBands; ++k) {
    float* inputs[4] = {carrierA, carrierB, channel(context.mInputs, context.mNbInputs, k),
                        channel(context.mInputs, context.mNbInputs, kBands + k)};
    float* outputs[1] = {channel(context.mOutputs, context.mNbOutputs, k)};
    dsp::ProcessContext child = context.WithChannels(inputs, 4, outputs, 1);
    updated = mVCAs[k]->UpdateParameters(child) && updated;
    uses[3 * k] = {inputs[2], k, 0};
    uses[3 * k + 1] = {inputs[3], k, 0};
    uses[3 * k + 2] = {outputs[0], k, 1};
  }
  uses[3 * kBands] = {carrierA, kBands, 0};
  uses[3 * kBands + 1] = {carrierB, kBands, 0};

  if (!updated || !mOverlapCheck.StandApart(uses, context.mNbFrames)) {
    // One VCA after the other.
    for (uint32_t k = 0; k < kBands; ++k) {
      float* inputs[4] = {carrierA, carrierB, channel(context.mInputs, context.mNbInputs, k),
                          channel(context.mInputs, context.mNbInputs, kBands + k)};
      float* outputs[1] = {channel(context.mOutputs, context.mNbOutputs, k)};
      dsp::ProcessContext child = context.WithChannels(inputs, 4, outputs, 1);
      dsp::RunChild(*mVCAs[k], child);
    }
    return true;
  }

  VCALaneChannels lanes;
  lanes.carrierA = carrierA;
  lanes.carrierB = carrierB;
  for (uint32_t k = 0; k < kBands; ++k) {
    lanes.controlA[k] = channel(context.mInputs, context.mNbInputs, k);
    lanes.controlB[k] = channel(context.mInputs, context.mNbInputs, kBands + k);
    lanes.outputs[k] = channel(context.mOutputs, context.mNbOutputs, k);
    lanes.positive[k] = mVCAs[k]->GetPolarity() < 0.f ? 0 : 1;
  }
  RunVCALanes(lanes, context.mNbFrames & ~3u, GetVectorPath());
  for (SynthesizerVCA* vca : mVCAs) {
    vca->mFirstBlock = false;
    vca->SetParametersChanged(false);
  }
  return true;
}

} // namespace Norvane::Processor
