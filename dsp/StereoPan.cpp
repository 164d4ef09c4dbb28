#include "dsp/StereoPan.h"

#include "dsp/CephesSine.h"

#include <algorithm>
#include <cmath>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr float kQuarterPi = 0.7853982f;

// Work area layout, in strides.
enum WorkBuffer : size_t { kDepthBuffer = 0, kPanBuffer, kLfoLeft, kLfoRight, kSplit0, kSpare = kSplit0 + 6, kWorkBuffers };

float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  if (const float* modulation = ActiveModulationInput(context, input))
    return param.GetModulated(modulation[0]);
  return param.GetPlain();
}

const float* InputChannel(const ProcessContext& context, uint32_t index) {
  return context.mInputs != nullptr && context.mNbInputs > index ? context.mInputs[index] : nullptr;
}

} // namespace

StereoPan::StereoPan() : ModuleContainer<LFO, MultibandSplitter>("StereoPan", 5, 2) {
  AddParameter(ModuleParam("Amount"));
  AddParameter(ModuleParam("LoMono"));
  ModuleParam cutoff("LoMonoCutoff", kLinear, 50.f, 200.f, 1.f);
  cutoff.SetPlain(150.f);
  AddParameter(std::move(cutoff));
  AddParameter(ModuleParam("Pan", kLinear, -1.f, 1.f, 1.f));
  AddParameter(ModuleParam("PanMode", 2u, 0.f, 1.f));
  AddParameter(ModuleParam("Invert"));
  GetParam(kPan).SetPlain(0.f);

  LFO& lfo = GetLFO();
  lfo.SetParameterPlain(LFO::kWaveform, 0.f);
  lfo.SetParameter(IGenerator::kControlRate, 1.f);
  lfo.SetParameter(LFO::kStereo, 1.f);
  lfo.SetParameter(LFO::kStereoSpread, 0.5f);
  lfo.SetParameterPlain(IGenerator::kPhaseInit, 0.f);

  MultibandSplitter& splitter = GetSplitter();
  splitter.SetParameter(MultibandSplitter::kLowMidCrossover, 0.f);
  splitter.SetParameter(MultibandSplitter::kMidHighCrossover, 0.f);
  splitter.SetParameter(MultibandSplitter::kLowOnOff, 1.f);
  splitter.SetParameter(MultibandSplitter::kHighOnOff, 0.f);
  splitter.SetParameter(MultibandSplitter::kStereo, 1.f);

  for (SmootherInterpLPF& smoother : mLfoSmoothers)
    smoother = SmootherInterpLPF(0.05);
}

void StereoPan::OnPrepare(float sampleRate, uint32_t blockSize) {
  mMaxBlockSize = blockSize;
  mStride = (static_cast<size_t>(blockSize) + 3) & ~size_t{3};
  mWork.Resize(0);
  mWork.Resize(mStride * kWorkBuffers);
  for (SmootherInterpLPF* smoother : {&mLfoSmoothers[0], &mLfoSmoothers[1], &mDepthSmoother, &mPanSmoother}) {
    smoother->SetSampleRate(sampleRate);
    smoother->SetRampLength(static_cast<int32_t>(blockSize));
  }
  mCutoffSmoother.SetSampleRate(sampleRate, blockSize);
}

void StereoPan::OnReset(bool /*markChanged*/) {
  for (SmootherInterpLPF& smoother : mLfoSmoothers)
    smoother.Jump(0.f);
  mCutoffSmoother.Jump(mParams[kLoMonoCutoff].GetPlain());
}

bool StereoPan::UpdateParameters(ProcessContext& context) {
  if (mFirstBlock) {
    mDepthSmoother.Jump(ModulatedPlain(mParams[kAmount], context, 3));
    mPanSmoother.Jump(ModulatedPlain(mParams[kPan], context, 4));
  }
  if (!mAnyChanged)
    return true;
  if (IsChanged(kLoMono))
    mLoMono = mParams[kLoMono].GetNormalized() > 0.5f;
  if (IsChanged(kLoMonoCutoff))
    mCutoffSmoother.SetTarget(mParams[kLoMonoCutoff].GetPlain());
  if (IsChanged(kPanMode))
    mPanMode = mParams[kPanMode].GetPlain() >= 1.f ? 1 : 0;
  if (IsChanged(kInvert))
    mInvert = mParams[kInvert].GetNormalized() > 0.5f;
  return true;
}

bool StereoPan::Process(ProcessContext& context) {
  const uint32_t n = context.mNbFrames;
  float* outL = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  float* outR = context.mNbOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr;
  const float* inL = InputChannel(context, 0);
  const float* inR = InputChannel(context, 1);
  if (n > mMaxBlockSize || inL == nullptr || inR == nullptr || outL == nullptr || outR == nullptr) {
    for (float* out : {outL, outR})
      if (out != nullptr)
        std::fill_n(out, n, 0.f);
    return n == 0;
  }

  float* work = mWork.Data();
  const auto area = [work, this](size_t index) { return work + index * mStride; };
  float* depth = area(kDepthBuffer);
  float* pan = area(kPanBuffer);
  float* lfoL = area(kLfoLeft);
  float* lfoR = area(kLfoRight);

  // 1. Movement depth.
  mDepthSmoother.SetTarget(ModulatedPlain(mParams[kAmount], context, 3));
  mDepthSmoother.ProcessBlock(depth, n);

  // 2. The LFO at block rate, each output ramped across the block.
  {
    float* lfoIn[2] = {const_cast<float*>(InputChannel(context, 2)), nullptr};
    float* lfoOut[2] = {lfoL, lfoR};
    ProcessContext lfoContext = context.WithChannels(lfoIn, 2, lfoOut, 2);
    RunChild(GetLFO(), lfoContext);
    for (int c = 0; c < 2; ++c) {
      mLfoSmoothers[c].SetTarget(lfoOut[c][0]);
      mLfoSmoothers[c].ProcessBlock(lfoOut[c], n);
    }
  }

  // 3. Low mono: the splitter runs only while it is on.
  const float cutoff = mCutoffSmoother.Next();
  const float* signalL = inL;
  const float* signalR = inR;
  float* split[6];
  for (size_t k = 0; k < 6; ++k)
    split[k] = area(kSplit0 + k);
  if (mLoMono) {
    MultibandSplitter& splitter = GetSplitter();
    splitter.SetParameterPlain(MultibandSplitter::kLowMidCrossover, cutoff);
    float* splitIn[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
    ProcessContext splitContext = context.WithChannels(splitIn, 2, split, 6);
    RunChild(splitter, splitContext);
    signalL = split[2];
    signalR = split[3];
  }

  // 4. Pan; near the extremes the movement shrinks so the gains stay within the law's range.
  const float* panInput = ActiveModulationInput(context, 4);
  mPanSmoother.SetTarget(ModulatedPlain(mParams[kPan], context, 4));
  const bool panMoving = !mPanSmoother.IsSettled();
  mPanSmoother.ProcessBlock(pan, n);
  if (mPanSmoother.GetTarget() != 0.f || panMoving || panInput != nullptr)
    for (uint32_t i = 0; i < n; ++i)
      depth[i] *= std::min(1.f - pan[i], 1.f + pan[i]);

  // 5. Gains, written over the LFO buffers.
  const float s = mInvert ? -1.f : 1.f;
  if (mPanMode == 0) {
    for (uint32_t i = 0; i < n; ++i) {
      lfoL[i] = 1.f - pan[i] + s * depth[i] * lfoL[i];
      lfoR[i] = 1.f + pan[i] + s * depth[i] * lfoR[i];
    }
  } else {
    for (uint32_t i = 0; i < n; i += 4) {
      alignas(16) float argL[4] = {}, argR[4] = {}, argN[4] = {};
      const uint32_t count = std::min(4u, n - i);
      for (uint32_t k = 0; k < count; ++k) {
        const float p = pan[i + k];
        const float a = depth[i + k];
        argL[k] = (1.f - p + s * a * lfoL[i + k]) * kQuarterPi;
        argR[k] = (1.f + p + s * a * lfoR[i + k]) * kQuarterPi;
        argN[k] = (1.f + a + std::fabs(p)) * kQuarterPi;
      }
      const Lanes4 norm = Sin4(Lanes4::Load(argN));
      const Lanes4 gainL = Sin4(Lanes4::Load(argL)) / norm;
      const Lanes4 gainR = Sin4(Lanes4::Load(argR)) / norm;
      for (uint32_t k = 0; k < count; ++k) {
        lfoL[i + k] = gainL.Lane(static_cast<int>(k));
        lfoR[i + k] = gainR.Lane(static_cast<int>(k));
      }
    }
  }

  // 6. Output; each frame reads its inputs before writing (in-place safe).
  for (uint32_t i = 0; i < n; ++i) {
    float left = signalL[i] * lfoL[i];
    float right = signalR[i] * lfoR[i];
    if (mLoMono) {
      const float low = (split[0][i] + split[1][i]) * 0.5f;
      left += low;
      right += low;
    }
    outL[i] = left;
    outR[i] = right;
  }
  return true;
}

} // namespace Norvane::dsp
