#include "processor/PatchBay.h"

#include "basictools/math/mapping/PotardMappingUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <xmmintrin.h>

namespace Norvane::Processor {

namespace {

uint32_t RoundedLength(uint32_t blockSize) { return blockSize == 0 ? 0 : ((blockSize - 1) & ~3u) + 4; }

void Scale(float* data, uint32_t count, float gain) {
  const __m128 g = _mm_set1_ps(gain);
  for (uint32_t i = 0; i + 4 <= count; i += 4)
    _mm_storeu_ps(data + i, _mm_mul_ps(_mm_loadu_ps(data + i), g));
}

} // namespace

PatchBay::PatchBay() : dsp::UnitModule("PatchBay", 1, 0, kParamCount), mMatrix(dsp::kPatchBaySetup, "Modulations") {
  mMatrix.AddUsageListener(*this);
  // Every route keeps the amount 1 for good; only the switches decide.
  for (uint32_t r = 0; r < kSwitches; ++r) {
    mMatrix.SetRouteAmount(r, 1.f);
    mMatrix.SetRouteActivated(kSwitches + r, false);
    dsp::ModuleParam routeSwitch("Analysis" + std::to_string(r % kBands + 1) + "_Synthesis" +
                                 std::to_string(r / kBands + 1));
    routeSwitch.SetPlain(0.f);
    AddParameter(std::move(routeSwitch));
  }
  for (uint32_t b = 1; b <= kBands; ++b) {
    dsp::ModuleParam gain("GainBand" + std::to_string(b));
    gain.Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.f, 1.f, 3.f, 0.5f, false);
    const uint32_t index = AddParameter(std::move(gain));
    mChanged[index] = 1;
    mAnyChanged = true;
    SetParameterPlain(index, 1.f);
  }
  AddParameter(dsp::ModuleParam("SampleHold", 2u, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("Activated", 2u, 0.f, 1.f));
  mMatrix.SetVoiceActive(0, true);
  mMatrix.SetVoiceActive(1, true);
}

bool PatchBay::SetParameter(uint32_t index, float normalized) {
  if (!dsp::UnitModule::SetParameter(index, normalized))
    return false;
  if (index < kSwitches && std::isfinite(normalized))
    mMatrix.SetRouteActivated(kSwitches + index, normalized > 0.5f);
  return true;
}

bool PatchBay::SetParameterPlain(uint32_t index, float plain) {
  if (!dsp::UnitModule::SetParameterPlain(index, plain))
    return false;
  // A switch is an identity parameter: its plain value is its normalised value.
  if (index < kSwitches && std::isfinite(plain))
    mMatrix.SetRouteActivated(kSwitches + index, plain > 0.5f);
  return true;
}

void PatchBay::OnPrepare(float sampleRate, uint32_t blockSize) {
  mMatrix.Prepare(sampleRate, blockSize);
  const uint32_t segment = RoundedLength(blockSize);
  mHoldStorage.Resize(size_t{kSlots} * segment);
  for (uint32_t slot = 0; slot < kSlots; ++slot)
    mHoldSegments[slot] = mHoldStorage.Data() + size_t{slot} * segment;
  mHoldLength = blockSize;
  // The global destinations are never computed here, so this buffer reads 0.
  float* zeros = mMatrix.GetDestinationBuffer(0).data();
  mOutputs.fill(zeros);
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t s = 0; s < kBands; ++s)
      mSources[v * kBands + s] = mMatrix.GetVoiceSourceBuffer(v, s).data();
}

void PatchBay::OnReset(bool markChanged) {
  mMatrix.Reset(markChanged);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    if (mHoldSegments[slot] == nullptr)
      continue;
    std::fill_n(mHoldSegments[slot], mHoldLength, 0.f);
    mOutputs[slot] = mHoldSegments[slot];
  }
}

void PatchBay::CaptureHold() {
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    const float value = mOutputs[slot][mHoldLength - 1];
    std::fill_n(mHoldSegments[slot], mHoldLength, value);
    mOutputs[slot] = mHoldSegments[slot];
  }
}

void PatchBay::OnRouteUsageChanged(uint32_t /*source*/, uint32_t /*destination*/, bool used) {
  if (used)
    ++mUsedRoutes;
  else
    --mUsedRoutes;
}

bool PatchBay::Process(dsp::ProcessContext& context) {
  if (mHoldLength == 0)
    return true; // not prepared: no buffers to route
  const uint32_t frames = std::min(context.mNbFrames, mHoldLength);

  const float* holdModulation = dsp::ActiveModulationInput(context, kSampleHoldModulationInput);
  dsp::ModuleParam& sampleHold = mParams[kSampleHold];
  const float hold = holdModulation != nullptr ? sampleHold.GetModulated(holdModulation[0]) : sampleHold.GetPlain();
  const bool on = hold > 0.5f;

  // The band gains come first, also in the block that starts a hold, so that a muted band
  // stays silent while held.
  if (!mHolding || !on) {
    // A gain of exactly 1 leaves every value as it is (the followers, under the host's
    // flush-to-zero, write no denormals), so those bands are not multiplied.
    const uint32_t gainFrames = frames & ~3u;
    for (uint32_t j = 0; j < kBands; ++j) {
      const float gain = mParams[kGainBand + j].GetPlain();
      if (gain == 1.f)
        continue;
      for (uint32_t v = 0; v < 2; ++v)
        Scale(mSources[v * kBands + j], gainFrames, gain);
    }
  }
  if (on && !mHolding) {
    CaptureHold();
    mHolding = true;
    return true;
  }
  mHolding = on;
  if (on)
    return true; // the outputs stay on the frozen segments

  dsp::ProcessContext matrixContext = context.WithChannels(nullptr, 0, nullptr, 0);
  matrixContext.mNbFrames = frames;
  dsp::RunChild(mMatrix, matrixContext);

  const bool anySwitch = mUsedRoutes > 0;
  const bool routed = anySwitch && mParams[kActivated].GetNormalized() > 0.5f;
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t d = 0; d < kBands; ++d)
      mOutputs[v * kBands + d] =
          routed ? mMatrix.GetVoiceDestinationBuffer(v, d).data() : mSources[v * kBands + d];
  return true;
}

} // namespace Norvane::Processor
