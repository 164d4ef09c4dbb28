#include "tests/lumicore/vocoder/reference/SynthesizerFilterBank.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "tests/lumicore/vocoder/reference/AnalyzerFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace Norvane::Reference {

using namespace BandLayout;

namespace {

// The block size rounded up to a multiple of four.
uint32_t RoundedLength(uint32_t blockSize) { return blockSize == 0 ? 0 : ((blockSize - 1) & ~3u) + 4; }

} // namespace

SynthesizerFilterBank::SynthesizerFilterBank()
    : ParallelBiquadBankContainer("SynthesizerFilterBank", 18, 1, [] { return Bank("ParallelBiquadSIMD"); }) {
  for (std::string_view name : dsp::ParamNames::SynthesizerFilterBank) {
    dsp::ModuleParam param{std::string(name)};
    param.Configure(MappingTools::PotardMappingUtils::kMappingLinear, -1.f, 1.f, 1.f, 0.5f, false);
    AddParameter(std::move(param));
  }
  SetParametersChanged(true);

  // Types and gains are fixed; frequencies and the band-pass Q follow the parameters.
  Bank& bank = GetBank();
  for (uint32_t stage = 0; stage < 2; ++stage) {
    bank.SetParameterPlain(Bank::ParamIndex(0, 0, stage), static_cast<float>(Bank::kLowPass));
    bank.SetParameterPlain(Bank::ParamIndex(3, 0, stage), kLowPassGain);
    bank.SetParameterPlain(Bank::ParamIndex(2, 0, stage), kLowPassQ);
  }
  for (uint32_t k = 1; k < kBands; ++k) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      bank.SetParameterPlain(Bank::ParamIndex(0, k, stage), static_cast<float>(Bank::kBandPass));
      bank.SetParameterPlain(Bank::ParamIndex(3, k, stage), kBandPassGain);
    }
  }
}

void SynthesizerFilterBank::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSegmentLength = RoundedLength(blockSize);
  mBandBuffer.Resize(size_t{kBands} * mSegmentLength);
  std::fill(mBandBuffer.begin(), mBandBuffer.end(), 0.f);
  for (uint32_t k = 0; k < kBands; ++k)
    mSegments[k] = mBandBuffer.Data() + size_t{k} * mSegmentLength;
  mShiftSmoother.SetSampleRate(sampleRate, blockSize);
}

void SynthesizerFilterBank::OnReset(bool /*markChanged*/) { mShiftSmoother.Jump(mParams[kShift].GetPlain()); }

bool SynthesizerFilterBank::UpdateParameters(dsp::ProcessContext& context) {
  const float* shiftModulation = dsp::ActiveModulationInput(context, kShiftModulationInput);
  const float* widthModulation = dsp::ActiveModulationInput(context, kWidthModulationInput);
  if (!IsChanged(kShift) && !IsChanged(kWidth) && shiftModulation == nullptr && widthModulation == nullptr &&
      mShiftSmoother.IsSettled())
    return true;

  const float shiftTarget =
      shiftModulation != nullptr ? mParams[kShift].GetModulated(shiftModulation[0]) : mParams[kShift].GetPlain();
  mShiftSmoother.SetTarget(shiftTarget);
  const float shift = mShiftSmoother.Next();
  const float width =
      widthModulation != nullptr ? mParams[kWidth].GetModulated(widthModulation[0]) : mParams[kWidth].GetPlain();

  Bank& bank = GetBank();
  float lo = shift * kShiftPerUnit + kBaseFrequency;
  float up = lo * kThirdOctave;
  const float lowPass = std::sqrt(up * lo) * kLowPassOffset;
  bank.SetParameterPlain(Bank::ParamIndex(1, 0, 0), lowPass);
  bank.SetParameterPlain(Bank::ParamIndex(1, 0, 1), lowPass);

  const float d = Stagger(width);
  const float q = QForStagger(d);
  for (uint32_t k = 1; k < kBands; ++k) {
    bank.SetParameterPlain(Bank::ParamIndex(2, k, 0), q);
    bank.SetParameterPlain(Bank::ParamIndex(2, k, 1), q);
    const float m = std::sqrt(up * lo);
    bank.SetParameterPlain(Bank::ParamIndex(1, k, 0), (1.f / d) * m);
    bank.SetParameterPlain(Bank::ParamIndex(1, k, 1), m * d);
    lo = up;
    up = up * kThirdOctave;
  }
  return true;
}

bool SynthesizerFilterBank::Process(dsp::ProcessContext& context) {
  float* output = (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr;
  const uint32_t frames = context.mNbFrames;
  if (output != nullptr && frames > 0)
    std::memset(output, 0, size_t{frames} * sizeof(float));

  // The band buffer holds one prepared block: longer blocks are filtered and summed no further.
  const uint32_t bandFrames = std::min(frames, mSegmentLength);
  dsp::ProcessContext child = context.WithChannels(context.mInputs, std::min(context.mNbInputs, kBands),
                                                   mSegments.data(), kBands);
  child.mNbFrames = bandFrames;
  if (bandFrames > 0)
    dsp::RunChild(GetBank(), child);

  if (output == nullptr)
    return true;
  // Whole groups of four only: the engine's blocks always are.
  const uint32_t vectorFrames = bandFrames & ~3u;
  for (uint32_t i = 0; i < vectorFrames; i += 4) {
    __m128 sum = _mm_loadu_ps(mSegments[0] + i);
    for (uint32_t k = 1; k < kBands; ++k)
      sum = _mm_add_ps(sum, _mm_loadu_ps(mSegments[k] + i));
    _mm_storeu_ps(output + i, sum);
  }
  return true;
}

} // namespace Norvane::Reference
