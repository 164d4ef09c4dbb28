#include "processor/ParallelCascadedBiquadsSIMD.h"

#include "dsp/Lanes4.h"
#include "processor/BiquadLaneRunner.h"
#include "processor/BufferOverlap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <xmmintrin.h>

namespace Norvane::Processor {

namespace {

constexpr const char* kGroupSuffixes[4] = {"_Type", "_Fc", "_Q", "_H"};

// Four channels per vector, the bank's own groups.
struct Sse2Lanes {
  using V = dsp::Lanes4;
  static constexpr uint32_t kWidth = 4;

  static V LoadLane(const float (&stage)[BiquadLanes::kGroups][BiquadLanes::kLaneCount][4], uint32_t v,
                    uint32_t kind) {
    return V::Load(stage[v][kind]);
  }
  static void StoreLane(V value, float (&stage)[BiquadLanes::kGroups][BiquadLanes::kLaneCount][4], uint32_t v,
                        uint32_t kind) {
    value.Store(stage[v][kind]);
  }
  static V Broadcast(const float* sample) { return _mm_set1_ps(*sample); }
  static void LoadFrames(const float* const (&rows)[kWidth], V (&frames)[4]) { dsp::LoadTransposed(rows, frames); }
  static void StoreFrames(const V (&frames)[4], float* const (&rows)[kWidth]) { dsp::StoreTransposed(frames, rows); }
};

std::string SectionParamName(uint32_t channel, uint32_t stage, uint32_t group) {
  return "Biquad_Channel" + std::to_string(channel + 1) + "_Stage" + std::to_string(stage + 1) +
         kGroupSuffixes[group];
}

} // namespace

void RunBiquadLanesSse2(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs,
                        uint32_t frames, bool sameInput) {
  BiquadKernel::RunLanes<Sse2Lanes>(memory, inputs, outputs, frames, sameInput);
}

void RunBiquadLanes(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs, uint32_t frames,
                    bool sameInput, VectorPath path) {
  if (path == VectorPath::Avx2 && IsVectorPathSupported(VectorPath::Avx2))
    RunBiquadLanesAvx2(memory, inputs, outputs, frames, sameInput);
  else
    RunBiquadLanesSse2(memory, inputs, outputs, frames, sameInput);
}

template <uint32_t Channels, uint32_t Stages>
ParallelCascadedBiquadsSIMD<Channels, Stages>::ParallelCascadedBiquadsSIMD(std::string name)
    : dsp::UnitModule(std::move(name), Channels, Channels, kParamCount) {
  for (uint32_t group = 0; group < 4; ++group) {
    for (uint32_t channel = 0; channel < Channels; ++channel) {
      for (uint32_t stage = 0; stage < Stages; ++stage) {
        std::string paramName = SectionParamName(channel, stage, group);
        switch (group) {
        case 0:
          AddParameter(dsp::ModuleParam(std::move(paramName), 2u, 0.f, 1.f));
          break;
        case 1:
          AddParameter(dsp::ModuleParam(std::move(paramName), 1, 1.f, 24000.f, 1.f));
          break;
        case 2:
          AddParameter(dsp::ModuleParam(std::move(paramName), 1, 0.f, 50.f, 1.f));
          break;
        default:
          AddParameter(dsp::ModuleParam(std::move(paramName), 1, -10.f, 10.f, 1.f));
          break;
        }
      }
    }
  }
}

template <uint32_t Channels, uint32_t Stages>
void ParallelCascadedBiquadsSIMD<Channels, Stages>::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  mSampleRate = sampleRate;
}

template <uint32_t Channels, uint32_t Stages>
void ParallelCascadedBiquadsSIMD<Channels, Stages>::OnReset(bool /*markChanged*/) {
  for (uint32_t s = 0; s < Stages; ++s)
    for (uint32_t g = 0; g < kGroups; ++g)
      for (uint32_t lane = kX1; lane <= kY2; ++lane)
        std::fill(std::begin(mMemory[s][g][lane]), std::end(mMemory[s][g][lane]), 0.f);
}

template <uint32_t Channels, uint32_t Stages>
void ParallelCascadedBiquadsSIMD<Channels, Stages>::ComputeSection(uint32_t channel, uint32_t stage) {
  const uint32_t t = channel * Stages + stage;
  const float type = std::trunc(mParams[kTypeIndex + t].GetPlain());
  const float fcMax = kMaxFcRatio * mSampleRate;
  const float fc = std::min(std::max(mParams[kFcIndex + t].GetPlain(), kMinFc), fcMax);
  const float q = std::max(mParams[kQIndex + t].GetPlain(), kMinQ);

  const float w0 = fc * 6.2831855f / mSampleRate;
  const float sinW0 = std::sin(w0);
  const float cosW0 = std::cos(w0);
  const float alpha = sinW0 * (0.5f / q);
  const float n = 1.f / (alpha + 1.f);

  float b0, b1, b2;
  if (type == static_cast<float>(kLowPass)) {
    b0 = (1.f - cosW0) * 0.5f * n;
    b1 = (1.f - cosW0) * n;
    b2 = b0;
  } else if (type == static_cast<float>(kBandPass)) {
    b0 = n * alpha;
    b1 = 0.f;
    b2 = -b0;
  } else {
    return; // unknown types keep the section as it was
  }
  float(&block)[kLaneCount][4] = mMemory[stage][channel / 4];
  const uint32_t lane = channel % 4;
  block[kB0][lane] = b0;
  block[kB1][lane] = b1;
  block[kB2][lane] = b2;
  block[kA1][lane] = cosW0 * -2.f * n;
  block[kA2][lane] = (1.f - alpha) * n;
}

template <uint32_t Channels, uint32_t Stages>
bool ParallelCascadedBiquadsSIMD<Channels, Stages>::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  for (uint32_t channel = 0; channel < Channels; ++channel) {
    for (uint32_t stage = 0; stage < Stages; ++stage) {
      const uint32_t t = channel * Stages + stage;
      if (mChanged[kTypeIndex + t] != 0 || mChanged[kFcIndex + t] != 0 || mChanged[kQIndex + t] != 0)
        ComputeSection(channel, stage);
      if (mChanged[kGainIndex + t] != 0)
        mMemory[stage][channel / 4][kGain][channel % 4] = mParams[kGainIndex + t].GetPlain();
    }
  }
  return true;
}

template <uint32_t Channels, uint32_t Stages>
bool ParallelCascadedBiquadsSIMD<Channels, Stages>::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames == 0)
    return true;
  uint32_t first = 0;
  if constexpr (Channels == BiquadLanes::kChannels && Stages == BiquadLanes::kStages) {
    // With every buffer present and no output in another buffer's way, four frames at a time
    // with all groups interleaved; the frames after the last group of four as always.
    const float* inputs[Channels];
    float* outputs[Channels];
    bool complete = context.mInputs != nullptr && context.mOutputs != nullptr && context.mNbInputs >= Channels &&
                    context.mNbOutputs >= Channels;
    bool sameInput = complete;
    for (uint32_t k = 0; k < Channels && complete; ++k) {
      inputs[k] = context.mInputs[k];
      outputs[k] = context.mOutputs[k];
      complete = inputs[k] != nullptr && outputs[k] != nullptr;
      sameInput = sameInput && inputs[k] == inputs[0];
    }
    BufferUse uses[2 * Channels];
    for (uint32_t k = 0; k < Channels && complete; ++k) {
      uses[2 * k] = {inputs[k], k, 0};
      uses[2 * k + 1] = {outputs[k], k, 1};
    }
    if (complete && frames >= 4 && mOverlapCheck.StandApart(uses, frames)) {
      first = frames & ~3u;
      RunBiquadLanes(mMemory, inputs, outputs, first, sameInput, GetVectorPath());
    }
  }
  if (first < frames)
    ProcessFrames(context, first);
  return true;
}

template <uint32_t Channels, uint32_t Stages>
void ParallelCascadedBiquadsSIMD<Channels, Stages>::ProcessFrames(const dsp::ProcessContext& context, uint32_t first) {
  const uint32_t frames = context.mNbFrames;
  // A channel without a buffer reads silence and writes nowhere: its index mask pins the frame
  // index to 0 of a stand-in.
  static const float kSilence = 0.f;
  float discard = 0.f;
  const float* inputs[Channels];
  float* outputs[Channels];
  size_t inputMask[Channels];
  size_t outputMask[Channels];
  for (uint32_t k = 0; k < Channels; ++k) {
    const float* in = (context.mInputs != nullptr && k < context.mNbInputs) ? context.mInputs[k] : nullptr;
    float* out = (context.mOutputs != nullptr && k < context.mNbOutputs) ? context.mOutputs[k] : nullptr;
    inputs[k] = in != nullptr ? in : &kSilence;
    inputMask[k] = in != nullptr ? ~size_t{0} : 0;
    outputs[k] = out != nullptr ? out : &discard;
    outputMask[k] = out != nullptr ? ~size_t{0} : 0;
  }

  // Group by group, each section's history held in registers over the block. A buffer element
  // is read and written only at its own frame, and groups run in the same order as within a
  // frame, so even an output that is another channel's input gives the frame-by-frame result.
  for (uint32_t g = 0; g < kGroups; ++g) {
    const uint32_t c = 4 * g;
    __m128 x1[Stages], x2[Stages], y1[Stages], y2[Stages];
    for (uint32_t s = 0; s < Stages; ++s) {
      x1[s] = _mm_load_ps(mMemory[s][g][kX1]);
      x2[s] = _mm_load_ps(mMemory[s][g][kX2]);
      y1[s] = _mm_load_ps(mMemory[s][g][kY1]);
      y2[s] = _mm_load_ps(mMemory[s][g][kY2]);
    }
    for (size_t i = first; i < frames; ++i) {
      __m128 x = _mm_setr_ps(inputs[c][i & inputMask[c]], inputs[c + 1][i & inputMask[c + 1]],
                             inputs[c + 2][i & inputMask[c + 2]], inputs[c + 3][i & inputMask[c + 3]]);
      for (uint32_t s = 0; s < Stages; ++s) {
        const float(&v)[kLaneCount][4] = mMemory[s][g];
        // ((b0 x + b1 x1) + b2 x2) gain - a1 y1 - a2 y2: the gain scales the feed-forward sum, so
        // a new gain enters through the recursion instead of stepping the output.
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_load_ps(v[kB0]), x), _mm_mul_ps(_mm_load_ps(v[kB1]), x1[s]));
        y = _mm_add_ps(y, _mm_mul_ps(_mm_load_ps(v[kB2]), x2[s]));
        y = _mm_mul_ps(y, _mm_load_ps(v[kGain]));
        y = _mm_sub_ps(y, _mm_mul_ps(_mm_load_ps(v[kA1]), y1[s]));
        y = _mm_sub_ps(y, _mm_mul_ps(_mm_load_ps(v[kA2]), y2[s]));
        x2[s] = x1[s];
        x1[s] = x;
        y2[s] = y1[s];
        y1[s] = y;
        x = y;
      }
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, x);
      outputs[c][i & outputMask[c]] = lanes[0];
      outputs[c + 1][i & outputMask[c + 1]] = lanes[1];
      outputs[c + 2][i & outputMask[c + 2]] = lanes[2];
      outputs[c + 3][i & outputMask[c + 3]] = lanes[3];
    }
    for (uint32_t s = 0; s < Stages; ++s) {
      _mm_store_ps(mMemory[s][g][kX1], x1[s]);
      _mm_store_ps(mMemory[s][g][kX2], x2[s]);
      _mm_store_ps(mMemory[s][g][kY1], y1[s]);
      _mm_store_ps(mMemory[s][g][kY2], y2[s]);
    }
  }
}

template <uint32_t Channels, uint32_t Stages>
typename ParallelCascadedBiquadsSIMD<Channels, Stages>::Coefficients
ParallelCascadedBiquadsSIMD<Channels, Stages>::GetCoefficients(uint32_t channel, uint32_t stage) const {
  if (channel >= Channels || stage >= Stages)
    return {};
  const float(&block)[kLaneCount][4] = mMemory[stage][channel / 4];
  const uint32_t lane = channel % 4;
  return {block[kGain][lane], block[kB0][lane], block[kB1][lane], block[kB2][lane], block[kA1][lane], block[kA2][lane]};
}

template class ParallelCascadedBiquadsSIMD<16, 2>;

} // namespace Norvane::Processor

template class Norvane::dsp::ModuleContainer<Norvane::Processor::ParallelCascadedBiquadsSIMD<16, 2>>;
