#include "processor/AnalyzerRectifiers.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"

#include <string>

namespace Norvane::Processor {

AnalyzerRectifiers::AnalyzerRectifiers() : AnalyzerRectifiers(std::make_index_sequence<kBands>{}) {}

template <size_t... I>
AnalyzerRectifiers::AnalyzerRectifiers(std::index_sequence<I...>)
    : Base("AnalyzerRectifiers", 18, 32,
           [] { return RectifierFollower(I == 0 ? 1 : 2, "RectifierFollower" + std::to_string(I + 1)); }...) {
  mFollowers = {&GetChild<I>()...};
  for (uint32_t k = 0; k < kBands; ++k)
    mLoadedSerials[k] = mFollowers[k]->GetCoefficientSerial() - 1; // loaded on the first block
  for (std::string_view name : dsp::ParamNames::AnalyzerRectifiers)
    AddParameter(dsp::ModuleParam{std::string(name)});
  GetParam(kAttack).Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.001f, 1.f, 7.f, 0.5f, false);
  GetParam(kRelease).Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.01f, 30.f, 7.f, 0.5f, false);
  SetParametersChanged(true);
}

void AnalyzerRectifiers::OnReset(bool /*markChanged*/) { mBlockValues.fill(0.f); }

bool AnalyzerRectifiers::UpdateParameters(dsp::ProcessContext& context) {
  const float* attackModulation = dsp::ActiveModulationInput(context, kAttackModulationInput);
  const float* releaseModulation = dsp::ActiveModulationInput(context, kReleaseModulationInput);
  mAttack = attackModulation != nullptr ? GetParam(kAttack).GetModulated(attackModulation[0])
                                        : GetParam(kAttack).GetPlain();
  mRelease = releaseModulation != nullptr ? GetParam(kRelease).GetModulated(releaseModulation[0])
                                          : GetParam(kRelease).GetPlain();
  // A follower recomputes its smoother only when the time differs. A follower holds the time
  // last handed to it unless its own parameter was set since (which marks it changed), so the
  // hand-over is skipped when neither happened.
  const bool attackChanged = !(mAttack == mAppliedAttack);
  const bool releaseChanged = !(mRelease == mAppliedRelease);
  for (RectifierFollower* follower : mFollowers)
    if (attackChanged || follower->IsChanged(RectifierFollower::kAttack))
      follower->SetParameterPlain(RectifierFollower::kAttack, mAttack);
  for (RectifierFollower* follower : mFollowers)
    if (releaseChanged || follower->IsChanged(RectifierFollower::kRelease))
      follower->SetParameterPlain(RectifierFollower::kRelease, mRelease);
  mAppliedAttack = mAttack;
  mAppliedRelease = mRelease;
  return true;
}

bool AnalyzerRectifiers::Process(dsp::ProcessContext& context) {
  auto channel = [](float** list, uint32_t count, uint32_t index) {
    return (list != nullptr && index < count) ? list[index] : nullptr;
  };
  RectifierLaneChannels channels;
  for (uint32_t k = 0; k < kBands; ++k) {
    channels.inputs[k] = channel(context.mInputs, context.mNbInputs, k);
    channels.envelopes[k] = channel(context.mOutputs, context.mNbOutputs, k);
    channels.levels[k] = channel(context.mOutputs, context.mNbOutputs, kBands + k);
  }
  const uint32_t frames = context.mNbFrames;

  // Every follower takes its update first (the followers always accept and take one input and
  // two outputs); then all sixteen run as one.
  bool updated = true;
  for (uint32_t k = 0; k < kBands; ++k) {
    float* inputs[1] = {const_cast<float*>(channels.inputs[k])};
    float* outputs[2] = {channels.envelopes[k], channels.levels[k]};
    dsp::ProcessContext child = context.WithChannels(inputs, 1, outputs, 2);
    updated = mFollowers[k]->UpdateParameters(child) && updated;
  }

  std::array<BufferUse, 3 * kBands> uses;
  for (uint32_t k = 0; k < kBands; ++k) {
    uses[3 * k] = {channels.inputs[k], k, 0};
    uses[3 * k + 1] = {channels.envelopes[k], k, 1};
    uses[3 * k + 2] = {channels.levels[k], k, 1};
  }
  if (!updated || !mOverlapCheck.StandApart(uses, frames)) {
    // One band after the other, each follower on its own.
    for (uint32_t k = 0; k < kBands; ++k) {
      float* inputs[1] = {const_cast<float*>(channels.inputs[k])};
      float* outputs[2] = {channels.envelopes[k], channels.levels[k]};
      dsp::ProcessContext child = context.WithChannels(inputs, 1, outputs, 2);
      dsp::RunChild(*mFollowers[k], child);
      mBlockValues[k] = mFollowers[k]->GetBlockValue();
    }
    return true;
  }

  for (uint32_t k = 0; k < kBands; ++k) {
    const RectifierFollower& follower = *mFollowers[k];
    if (follower.GetCoefficientSerial() != mLoadedSerials[k]) {
      follower.LoadCoefficients(mLanes, k);
      mLoadedSerials[k] = follower.GetCoefficientSerial();
    }
    follower.LoadState(mLanes, k);
  }
  RunRectifierLanes(mLanes, channels, frames, GetVectorPath());
  for (uint32_t k = 0; k < kBands; ++k) {
    RectifierFollower& follower = *mFollowers[k];
    follower.StoreState(mLanes, k, frames > 0 ? channels.envelopes[k] : nullptr);
    follower.mFirstBlock = false;
    follower.SetParametersChanged(false);
    mBlockValues[k] = follower.GetBlockValue();
  }
  return true;
}

} // namespace Norvane::Processor
