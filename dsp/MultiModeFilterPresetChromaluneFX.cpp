#include "dsp/MultiModeFilterPresetChromaluneFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::dsp {

namespace {

constexpr int32_t kExponential = 4;
constexpr uint32_t kOwnWet = 0, kOwnMode = 1, kOwnFreq = 2, kOwnQ = 3, kOwnSlope = 4, kOwnCombFreq = 5;

} // namespace

MultiModeFilterPresetChromaluneFX::MultiModeFilterPresetChromaluneFX(std::string name)
    : ModuleContainer(std::move(name), 5, 2, [] { return MultiModeFilter("MultiModeFilter"); }) {
  AddParameter(ModuleParam("Wet"));
  AddParameter(ModuleParam("Mode", 5u, 0.f, 1.f));
  AddParameter(ModuleParam("Freq", kExponential, 20.f, 20000.f, 6.f));
  AddParameter(ModuleParam("Q", kExponential, 0.5f, 15.f, 5.f));
  AddParameter(ModuleParam("Slope", 3u, 12.f, 12.f));
  AddParameter(ModuleParam("CombFreq", kExponential, 20.f, 2000.f, 6.f));
  AddLink(kOwnFreq, MultiModeFilter::kFreq);
  AddLink(kOwnQ, MultiModeFilter::kQ);
  AddLink(kOwnCombFreq, MultiModeFilter::kCombFreq);

  MultiModeFilter& filter = GetFilter();
  filter.SetAllowedModes(kAllowedModes);
  filter.SetParameter(MultiModeFilter::kStereo, 1.f);
  filter.SetParameter(MultiModeFilter::kFMAmount, 0.f);
}

void MultiModeFilterPresetChromaluneFX::OnPrepare(float sampleRate, uint32_t blockSize) {
  mBlockSize = blockSize;
  mWet.Resize(blockSize);
  for (auto& dry : mDry)
    dry.Resize(blockSize);
  mWetSmoother.SetSampleRate(sampleRate, 1);
  mWetSmoother.SetRampLength(static_cast<int32_t>(blockSize));
}

void MultiModeFilterPresetChromaluneFX::OnReset(bool /*markChanged*/) { mWetSmoother.Jump(GetParam(kOwnWet).GetNormalized()); }

int32_t MultiModeFilterPresetChromaluneFX::TranslateMode() {
  const int32_t type = static_cast<int32_t>(GetParam(kOwnMode).GetPlain());
  if (type == 3)
    return 19;
  if (type == 4)
    return 20;
  const int32_t slope = static_cast<int32_t>(GetParam(kOwnSlope).GetPlain());
  if (slope % 12 != 0 || slope < 12 || slope > 36)
    return -1;
  const int32_t stages = slope / 12;
  switch (type) {
  case 0:
    return stages;
  case 1:
    return 4 + stages;
  case 2:
    return 8 + stages;
  default:
    return -1;
  }
}

bool MultiModeFilterPresetChromaluneFX::UpdateParameters(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames > mBlockSize)
    return false; // larger than the block buffers prepared
  mWetSmoother.SetTarget(GetParam(kOwnWet).GetModulatedNormalized(context, 2));
  mWetSmoother.ProcessBlock(mWet.Data(), frames);

  if (IsChanged(kOwnMode) || IsChanged(kOwnSlope)) {
    const int32_t mode = TranslateMode();
    if (mode >= 0) {
      const int32_t index = GetFilter().GetModeIndex(mode);
      GetFilter().SetParameterPlain(MultiModeFilter::kMode, static_cast<float>(index < 0 ? 0 : index));
    }
  }
  return true;
}

bool MultiModeFilterPresetChromaluneFX::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (context.mInputs == nullptr || context.mOutputs == nullptr || frames > mBlockSize)
    return false;
  const uint32_t channels = std::min(std::min(context.mNbInputs, context.mNbOutputs), 2u);

  // Keep the dry signal when the block is processed in place.
  const float* dry[2] = {nullptr, nullptr};
  for (uint32_t c = 0; c < channels; ++c) {
    dry[c] = context.mInputs[c];
    if (dry[c] != nullptr && dry[c] == context.mOutputs[c]) {
      std::memcpy(mDry[c].Data(), dry[c], frames * sizeof(float));
      dry[c] = mDry[c].Data();
    }
  }

  // The filter's FM input stays empty: FM is not offered here.
  auto input = [&](uint32_t k) { return k < context.mNbInputs ? context.mInputs[k] : nullptr; };
  float* filterInputs[5] = {input(0), input(1), nullptr, input(3), input(4)};
  ProcessContext child = context.WithChannels(filterInputs, 5, context.mOutputs, std::min(context.mNbOutputs, 2u));
  const bool filtered = RunChild(GetFilter(), child);

  const float* wet = mWet.Data();
  for (uint32_t c = 0; c < channels; ++c) {
    float* out = context.mOutputs[c];
    if (dry[c] == nullptr || out == nullptr)
      continue;
    if (!filtered) { // nothing fresh in the outputs: pass the dry signal
      std::memmove(out, dry[c], frames * sizeof(float));
      continue;
    }
    for (uint32_t i = 0; i < frames; ++i)
      out[i] = (1.f - wet[i]) * dry[c][i] + wet[i] * out[i];
  }
  return true;
}

} // namespace Norvane::dsp
